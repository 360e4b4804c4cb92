# Halvesk's membrane tracing, extension and driver, with the membrane programs' argument checks.
add_test_suite(halvesk_membrane_tests LINKS halvesk_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MembraneArgumentsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MembraneTracingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MembraneExtensionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HalveskDriverTest.cpp)
