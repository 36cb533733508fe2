# Run at every build (platform/linux/CMakeLists.txt): writes the build's stamp, with the commit
# checked out now, into OUTPUT (a header) and TEXT_FILE, and touches neither when the stamp is
# unchanged, so only a new commit recompiles the few files that include the header.
#   cmake -DSOURCE_DIR=.. -DOUTPUT=.. -DTEXT_FILE=.. -DVERSION=.. -DSANITIZER=.. -DTOOLCHAIN=..
#         -P build_stamp.cmake
set(commit "unknown")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --verify -q HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND head MATCHES "^[0-9a-f]+$")
    set(commit ${head})
  endif()
endif()
if(SANITIZER STREQUAL "")
  set(SANITIZER "none")
endif()
set(stamp "version=${VERSION} commit=${commit} sanitizer=${SANITIZER} toolchain=${TOOLCHAIN}")

set(header "// Written by cmake/build_stamp.cmake at every build.\n#pragma once\n#define VARNEX_BUILD_STAMP_TEXT \"${stamp}\"\n")
function(write_if_changed file content)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()
write_if_changed(${OUTPUT} "${header}")
write_if_changed(${TEXT_FILE} "${stamp}")
