# Maps exchanged with an independent reader and writer (python3-mrcfile).
add_test_suite(mapcore_interop_tests LINKS map_core_velquist SOURCES ${CMAKE_CURRENT_LIST_DIR}/InteropTest.cpp)
