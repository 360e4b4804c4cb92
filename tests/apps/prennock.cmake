# The prennock program as a user runs it.
add_test_suite(prennock_app_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrennockAppTest.cpp)
add_dependencies(prennock_app_tests prennock skelmar phantom)
