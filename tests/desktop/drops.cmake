# File drags from a real GTK drag source onto the shell's web view, driven by xdotool.
pkg_check_modules(DROPS_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(drag-source ${CMAKE_CURRENT_LIST_DIR}/drag_source.c)
target_link_libraries(drag-source PRIVATE PkgConfig::DROPS_GTK3)
set_target_properties(drag-source PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

foreach(case drop-and-leave drop-into-the-page)
  add_test(NAME desktop-${case}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/drops_test.py ${case}
            --varnex $<TARGET_FILE:varnex> --x-window $<TARGET_FILE:x-window>
            --updater-module $<TARGET_FILE:varnex_updater_module>
            --drag-source $<TARGET_FILE:drag-source>
            --node ${NODE_PROGRAM} --scratch ${CMAKE_BINARY_DIR}/tests/desktop-scratch)
  # The pointer is the display's one pointer: a drag must have the display to itself.
  set_tests_properties(desktop-${case} PROPERTIES LABELS desktop TIMEOUT 90 RUN_SERIAL TRUE)
endforeach()
# Dropped files also run in the address + undefined build.
set_tests_properties(desktop-drop-and-leave PROPERTIES LABELS "desktop;sanitize")
