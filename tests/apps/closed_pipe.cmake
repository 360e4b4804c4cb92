# Every program writing into a pipe whose reader is gone: standard output, and velquist's averaged map.
add_test_suite(closed_pipe_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClosedPipeTest.cpp)
add_dependencies(closed_pipe_tests skelmar prennock velquist halvesk dovrine phantom)
