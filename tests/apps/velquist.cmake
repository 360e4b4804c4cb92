# Velquist run as a program on hand-built maps and phantom membranes.
add_test_suite(velquist_program_tests LINKS velquist_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/VelquistProgramTest.cpp)
add_dependencies(velquist_program_tests velquist phantom)
