add_test_suite(phantom_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PhantomTest.cpp)
add_dependencies(phantom_tests phantom)
