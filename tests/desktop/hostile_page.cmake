# The page bridge against a hostile page in a real web view: broken globals, deep and large calls,
# a flood of calls while the shell is asked to quit. They run in the sanitizer builds too.
if(VARNEX_SANITIZE STREQUAL "")
  set(hostile_sanitized 0)
else()
  set(hostile_sanitized 1)
endif()
foreach(case hostile-globals hostile-deep hostile-flood-sigterm hostile-flood-quit-key
             hostile-flood-close-button)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/hostile_page_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch
            --sanitized ${hostile_sanitized})
  set_tests_properties(desktop-${case} PROPERTIES LABELS "desktop;sanitize" TIMEOUT 90)
endforeach()
# The quit key goes to the display's focused window.
set_tests_properties(desktop-hostile-flood-quit-key PROPERTIES RUN_SERIAL TRUE)
