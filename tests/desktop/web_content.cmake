# What a page meets in the web view: the renderer's end, new windows, downloads, permission
# requests, the context menu and the developer's keys, each in a real window under Xvfb.
foreach(case renderer renderer-quit-while-asking renderer-engine-gone
             new-windows new-windows-flood downloads downloads-in-turn downloads-replace-quit
             save-replace-quit print-quit permissions context-development context-packaged sandbox
             sandbox-user sandbox-unavailable inspector)
  add_test(NAME desktop-web-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_content_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-web-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
# These click into the page and type keys: the display's pointer and focus must be theirs alone.
set_tests_properties(desktop-web-new-windows desktop-web-new-windows-flood desktop-web-permissions
  desktop-web-context-development desktop-web-context-packaged PROPERTIES RUN_SERIAL TRUE)
