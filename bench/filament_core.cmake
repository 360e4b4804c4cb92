# The map is built in code with the test map writer, so the benchmark needs the test support library.
if(TARGET test_support)
  add_benchmark(filament_core_benchmark LINKS skelmar_core test_support
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilamentCoreBenchmark.cpp)
endif()
