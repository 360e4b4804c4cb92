# Dovrine run as a program, checked against velquist followed by halvesk on the same input.
add_test_suite(dovrine_program_tests LINKS dovrine_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/DovrineProgramTest.cpp)
add_dependencies(dovrine_program_tests dovrine velquist halvesk phantom)
