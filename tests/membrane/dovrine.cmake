# Dovrine's driver in process: its checks, the missing point lists and the release of the input cube.
add_test_suite(dovrine_membrane_tests LINKS dovrine_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/DovrineDriverTest.cpp)
