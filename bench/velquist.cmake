add_benchmark(velquist_benchmark LINKS velquist_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/VelquistBenchmark.cpp)
