# Whole runs of the built programs as child processes, on maps made by the phantom tool.
add_benchmark(programs_benchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramsBenchmark.cpp)
add_dependencies(programs_benchmark phantom prennock skelmar velquist halvesk dovrine)
target_compile_definitions(programs_benchmark PRIVATE PROGRAMS_FOLDER="$<TARGET_FILE_DIR:prennock>")
