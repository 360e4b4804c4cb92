add_benchmark(skelmar_benchmark LINKS skelmar_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkelmarBenchmark.cpp)
add_dependencies(skelmar_benchmark phantom)
target_compile_definitions(skelmar_benchmark PRIVATE PHANTOM_PROGRAM="$<TARGET_FILE:phantom>")
