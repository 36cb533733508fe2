# The program's modules keep library code to themselves (cmake/module_exports.map).
add_test(NAME desktop-module-exports
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/module_exports_test.py
          $<TARGET_FILE:varnex_desktop_module> $<TARGET_FILE:varnex_updater_module>)
set_tests_properties(desktop-module-exports PROPERTIES LABELS "desktop;sanitize" TIMEOUT 60)

# The program refuses a module of another build: its stamp changed, the same module is refused.
add_test(NAME desktop-module-stamp
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/module_stamp_test.py
          $<TARGET_FILE:varnex> $<TARGET_FILE:varnex_desktop_module> ${VARNEX_BUILD_STAMP})
set_tests_properties(desktop-module-stamp PROPERTIES LABELS "desktop" TIMEOUT 60)
