# The seed finder in Prennock's forms, and Skelmar's forms that no run calls.
add_test_suite(seedfinder_prennock_tests LINKS prennock_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SevenPeakFilterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoxSeedSearchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeedFinderPrennockTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PdbWriterTest.cpp)
add_test_suite(seedfinder_skelmar_tests LINKS skelmar_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SeedFinderSkelmarTest.cpp)
