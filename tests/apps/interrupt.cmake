# Prennock and velquist signalled while they wait to open an output FIFO that has no reader.
add_test_suite(interrupt_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterruptTest.cpp)
add_dependencies(interrupt_tests prennock velquist phantom)
