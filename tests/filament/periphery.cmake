# Operations of Skelmar's map class that no run calls: accuracy evaluation and the two extra marker writers.
add_test_suite(filament_periphery_tests LINKS skelmar_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccuracyEvaluationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AuxiliaryMarkerWritersTest.cpp)
