# varnex_gtest(TARGET LABEL...): registers a GoogleTest program's tests with ctest and gives each
# test the labels. The labels go on after discovery: a list handed to gtest_discover_tests'
# PROPERTIES is flattened (CMake 3.25), so only the first label would survive.
function(varnex_gtest target)
  set(labels ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} TEST_LIST ${target}_tests PROPERTIES TIMEOUT 120
                       DISCOVERY_TIMEOUT 60)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-labels.cmake)
  file(WRITE ${include_file} "set_tests_properties(\${${target}_tests} PROPERTIES LABELS \"${labels}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
