# The program's modules keep library code to themselves (cmake/module_exports.map).
add_test(NAME desktop-module-exports
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/module_exports_test.py
          $<TARGET_FILE:varnex_desktop_module> $<TARGET_FILE:varnex_updater_module>)
set_tests_properties(desktop-module-exports PROPERTIES LABELS "desktop;sanitize" TIMEOUT 60)
