# What a page keeps between runs (cookies, localStorage, IndexedDB), in a real window under Xvfb.
foreach(case kept-across-runs-development kept-across-runs-packaged)
  add_test(NAME desktop-storage-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_storage_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-storage-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
