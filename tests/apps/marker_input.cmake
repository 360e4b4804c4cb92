# Skelmar and halvesk given marker files that are devices, sockets, FIFOs or folders.
add_test_suite(marker_input_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/MarkerInputTest.cpp)
add_dependencies(marker_input_tests skelmar halvesk phantom)
