# Every program run into outputs that cannot be written: a full device, a full disk, a file-size limit, lost
# standard output, an empty output folder argument.
add_test_suite(output_failure_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/OutputFailureTest.cpp)
add_dependencies(output_failure_tests skelmar prennock velquist halvesk dovrine phantom)
