# Filament tracer core: sort orders, path search, step loop, geometry and smoothing.
add_test_suite(filament_tracer_core_tests LINKS skelmar_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TracerMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortOrdersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathSearchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilamentGeometryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmoothingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilamentStepLoopTest.cpp)

# The path search as the membrane programs link it, under their names and direction setting.
add_test_suite(path_search_membrane_tests LINKS halvesk_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TracerMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathSearchMembraneTest.cpp)
