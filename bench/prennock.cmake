add_benchmark(prennock_benchmark LINKS prennock_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrennockBenchmark.cpp)
