# Halvesk run as a program on hand-built maps and phantom membranes.
add_test_suite(halvesk_program_tests LINKS halvesk_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/HalveskProgramTest.cpp)
add_dependencies(halvesk_program_tests halvesk phantom)
