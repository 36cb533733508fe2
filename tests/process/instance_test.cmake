# The single-instance guard with real shell processes. GTK needs a display, so these run with the
# desktop layer, inside scripts/lib/with-session.sh (which also gives the session bus).
if(NOT VARNEX_DESKTOP)
  return()
endif()
find_program(INSTANCE_NODE node REQUIRED)
foreach(case instance-second-launch instance-while-starting instance-ten-at-once
             instance-after-kill instance-development)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/instance_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --drag-source $<TARGET_FILE:drag-source>
            --node ${INSTANCE_NODE} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
# The focus case moves the display's one input focus.
set_tests_properties(desktop-instance-second-launch PROPERTIES RUN_SERIAL TRUE)
