# The fuzz build (tests/fuzz): libFuzzer targets over every parser of outside input, with the
# address and undefined-behaviour sanitizers. Only clang has libFuzzer, so it is a build folder
# of its own (CC=clang CXX=clang++ cmake -B build-fuzz -DVARNEX_FUZZ=ON); the normal build leaves
# it off and never sees the targets.
option(VARNEX_FUZZ "Build the libFuzzer targets (clang only; a build folder of its own)" OFF)
if(VARNEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VARNEX_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT VARNEX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VARNEX_FUZZ brings its own sanitizers: leave VARNEX_SANITIZE empty")
  endif()
  # Every library the targets link carries the coverage the fuzzer steers by.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
