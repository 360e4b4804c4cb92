# The density-based clustering, as Velquist links it.
add_test_suite(clustering_tests LINKS velquist_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DBScanTest.cpp)
