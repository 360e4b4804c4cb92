# Averaged map and membrane seed detection, as Velquist links them.
add_test_suite(velquist_tests LINKS velquist_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AveragingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AveragedMapFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AveragedMapStatisticsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SectionStatisticsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeedDetectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoverageCountsTest.cpp)
