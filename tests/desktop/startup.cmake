# A packaged copy's start and its log: no display, and the stamp on every line of app.log.
foreach(case no-display no-display-python-engine every-line-stamped own-options window-flood)
  add_test(NAME desktop-startup-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/startup_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-startup-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
