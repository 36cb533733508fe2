# The program's modules keep library code to themselves (cmake/module_exports.map).
add_test(NAME desktop-module-exports
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/module_exports_test.py
          $<TARGET_FILE:varnex_desktop_module> $<TARGET_FILE:varnex_updater_module>)
set_tests_properties(desktop-module-exports PROPERTIES LABELS "desktop;sanitize" TIMEOUT 60)

# The program refuses a module of another build before loading it: one of another commit (its
# stamp's commit changed), in a development and a packaged run, and one of the sanitizer build.
# That one is a stand-in built here with the address and undefined-behaviour sanitizers and the
# stamp such a build carries: loaded into a normal program, its sanitizer runtime would stop the
# process inside dlopen.
set(sanitizer_stamp ${CMAKE_BINARY_DIR}/generated/sanitizer)
string(SHA256 sanitizer_toolchain
  "${CMAKE_CXX_COMPILER_ID};${CMAKE_CXX_COMPILER_VERSION};address;${CMAKE_BUILD_TYPE};${CMAKE_BINARY_DIR}")
add_custom_target(varnex_sanitizer_build_stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT=${sanitizer_stamp}/build_stamp.h -DTEXT_FILE=${sanitizer_stamp}/build-stamp.txt
          -DVERSION=${VARNEX_VERSION} -DSANITIZER=address -DTOOLCHAIN=${sanitizer_toolchain}
          -P ${PROJECT_SOURCE_DIR}/cmake/build_stamp.cmake
  BYPRODUCTS ${sanitizer_stamp}/build_stamp.h ${sanitizer_stamp}/build-stamp.txt
  VERBATIM)
add_library(sanitizer-stamp-module MODULE ${PROJECT_SOURCE_DIR}/platform/linux/common/module_stamp.cpp)
target_include_directories(sanitizer-stamp-module PRIVATE ${sanitizer_stamp})
target_compile_options(sanitizer-stamp-module PRIVATE -fsanitize=address,undefined)
target_link_options(sanitizer-stamp-module PRIVATE -fsanitize=address,undefined)
add_dependencies(sanitizer-stamp-module varnex_sanitizer_build_stamp)
set_target_properties(sanitizer-stamp-module PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

foreach(case other-commit other-commit-packaged sanitizer-module)
  add_test(NAME desktop-module-stamp-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/module_stamp_test.py ${case}
            --bundle ${CMAKE_BINARY_DIR}/Varnex.app --varnex $<TARGET_FILE:varnex>
            --module $<TARGET_FILE:varnex_desktop_module>
            --stamp-file ${CMAKE_BINARY_DIR}/build-stamp.txt
            --sanitizer-module $<TARGET_FILE:sanitizer-stamp-module>)
  set_tests_properties(desktop-module-stamp-${case} PROPERTIES LABELS "desktop" TIMEOUT 60)
endforeach()
