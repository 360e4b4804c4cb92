add_benchmark(halvesk_benchmark LINKS halvesk_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/HalveskBenchmark.cpp)
add_dependencies(halvesk_benchmark phantom)
target_compile_definitions(halvesk_benchmark PRIVATE PHANTOM_PROGRAM="$<TARGET_FILE:phantom>")
