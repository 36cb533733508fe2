# The shell on Wayland, under a headless Weston that the case starts itself.
find_program(WESTON weston REQUIRED)
add_test(NAME desktop-wayland-app-id
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/wayland_test.py wayland-app-id
          --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
          --updater-module $<TARGET_FILE:varnex_updater_module>
          --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
set_tests_properties(desktop-wayland-app-id PROPERTIES LABELS desktop TIMEOUT 90)
