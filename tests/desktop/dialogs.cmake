# The backend's dialogs and window requests in real GTK widgets under the test display.
pkg_check_modules(DIALOG_TOOLKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(desktop-dialog-parts ${CMAKE_CURRENT_LIST_DIR}/dialog_parts_test.cpp)
target_link_libraries(desktop-dialog-parts PRIVATE varnex_linux PkgConfig::DIALOG_TOOLKIT
                      GTest::gtest_main)
varnex_gtest(desktop-dialog-parts desktop)

add_executable(desktop-window-focus ${CMAKE_CURRENT_LIST_DIR}/window_focus_test.cpp)
target_link_libraries(desktop-window-focus PRIVATE varnex_linux PkgConfig::DIALOG_TOOLKIT
                      GTest::gtest_main)
set_target_properties(desktop-window-focus PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The display's input focus is what these check: no other case may take it meanwhile.
gtest_discover_tests(desktop-window-focus PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS desktop
                     DISCOVERY_TIMEOUT 60)
