# Every program run with too little memory for its map or its averaged map.
add_test_suite(memory_failure_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryFailureTest.cpp)
add_dependencies(memory_failure_tests skelmar prennock velquist halvesk dovrine)
