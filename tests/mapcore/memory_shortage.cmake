# A run that runs out of memory: messages, exit status and the output files left.
add_test_suite(memory_shortage_tests LINKS map_core_skelmar SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/output/MemoryShortageTest.cpp)
