# Prennock rewriting an output file that another process holds a read lease on, as file servers hold them.
add_test_suite(leased_output_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/LeasedOutputTest.cpp)
add_dependencies(leased_output_tests prennock phantom)
