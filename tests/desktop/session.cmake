# The session's end, through a stand-in session manager on the test's bus. It owns a well-known
# name that every shell started meanwhile would register with, so each case runs alone.
foreach(case session-end-refused session-end-after-sigterm session-end-after-close-button
             session-end-after-menu-quit)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/session_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 90 RUN_SERIAL TRUE)
endforeach()
