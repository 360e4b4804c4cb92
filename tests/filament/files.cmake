# Skelmar's filament files as the run writes and reads them back.
add_test_suite(filament_files_tests LINKS skelmar_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WrittenFilamentFilesTest.cpp)
