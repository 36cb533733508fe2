# The session's end, through a stand-in session manager on the test's bus. It owns a well-known
# name that every shell started meanwhile would register with, so it runs alone.
add_test(NAME desktop-session-end
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/session_test.py session-end
          --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
          --updater-module $<TARGET_FILE:varnex_updater_module>
          --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
set_tests_properties(desktop-session-end PROPERTIES LABELS desktop TIMEOUT 90 RUN_SERIAL TRUE)
