add_test_suite(skelmar_tracer_tests LINKS skelmar_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FilamentRepairTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhaseOneTracingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhaseTwoSweepsTest.cpp)
