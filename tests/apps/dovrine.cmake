# Dovrine run as a program: which point lists it traces, the files it writes and what it prints.
add_test_suite(dovrine_program_tests LINKS dovrine_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/DovrineProgramTest.cpp)
add_dependencies(dovrine_program_tests dovrine)
