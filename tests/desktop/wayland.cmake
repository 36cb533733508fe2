# The shell on Wayland, under a headless Weston that each case starts for itself.
find_program(WESTON_PROGRAM weston REQUIRED)
foreach(case wayland-app-id wayland-window wayland-second-launch wayland-window-state)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/wayland_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 90)
endforeach()
