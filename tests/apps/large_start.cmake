# The five programs on a map whose starts lie near the int limit.
add_test_suite(large_start_program_tests LINKS skelmar_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/LargeStartProgramTest.cpp)
add_dependencies(large_start_program_tests skelmar prennock velquist halvesk dovrine phantom)
