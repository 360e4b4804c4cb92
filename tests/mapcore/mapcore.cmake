# The map core alone, in the form of each program family.
function(add_map_core_library name)
  set(objects $<TARGET_OBJECTS:mapcore>)
  foreach(part IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endforeach()
  add_library(${name} STATIC ${objects})
endfunction()
add_map_core_library(map_core_skelmar mapcore_skelmar marker_style_skelmar)
add_map_core_library(map_core_prennock mapcore_prennock marker_style_prennock)
add_map_core_library(map_core_halvesk mapcore_membrane marker_style_halvesk)
add_map_core_library(map_core_velquist mapcore_membrane marker_style_random_colour)

add_test_suite(mapcore_skelmar_tests LINKS map_core_skelmar SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MapFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapWriterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/OutputFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/StandardDescriptorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapFileSkelmarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoordinateMappingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkerReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkerStyleSkelmarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DensityStatisticsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOrderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NormalisationSkelmarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TiledVoxelArrayTest.cpp)
add_test_suite(mapcore_prennock_tests LINKS map_core_prennock SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MapFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapWriterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapFileCommonTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrennockFormsTest.cpp)
add_test_suite(mapcore_halvesk_tests LINKS map_core_halvesk SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MapFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapWriterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapFileCommonTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MembraneFormsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkerStyleHalveskTest.cpp)
add_test_suite(mapcore_velquist_tests LINKS map_core_velquist SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MarkerStyleRandomColourTest.cpp)
