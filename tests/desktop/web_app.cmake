# What a web app expects from its window (keys, spelling, zoom, undo, full screen), in a real
# window under Xvfb with real keys.
set(web_app_cases spelling undo keys-the-page-takes keys-the-page-lets-pass full-screen zoom media-and-text links)
foreach(case ${web_app_cases})
  add_test(NAME desktop-app-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_app_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  # They type keys and click: the display's pointer and focus must be theirs alone.
  set_tests_properties(desktop-app-${case} PROPERTIES LABELS desktop TIMEOUT 90 RUN_SERIAL TRUE)
endforeach()
