# Closing in a real window: menu keys, the close button, SIGTERM and the not-responding dialog.
foreach(case close-keys close-button close-sigterm close-not-responding close-hung-without-texts)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/close_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
# These type keys, or answer a dialog with Return: the display's focus must be theirs alone.
set_tests_properties(desktop-close-keys desktop-close-not-responding PROPERTIES RUN_SERIAL TRUE)
# A close the page allows ends the shell normally, so the web engine's own teardown runs in the
# address + undefined build as well.
set_tests_properties(desktop-close-button PROPERTIES LABELS "desktop;sanitize")
