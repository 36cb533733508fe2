# The page bridge and the window's rights in a real web view; the window state across restarts.
foreach(case bridge window-state-restart window-state-corrupt)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/bridge_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  # They resize the window from outside, and open a dialog that takes the focus.
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 100 RUN_SERIAL TRUE)
endforeach()
# The page's calls and a damaged state file also run in the address + undefined build.
set_tests_properties(desktop-bridge desktop-window-state-corrupt PROPERTIES LABELS "desktop;sanitize")
