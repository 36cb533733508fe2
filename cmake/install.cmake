# cmake --install build --prefix PREFIX lays out:
#   PREFIX/lib/varnex/Varnex.app                      the bundle, as one folder (the unit an update
#                                                     replaces: a writable PREFIX/lib/varnex lets
#                                                     the copy update itself, a read-only one
#                                                     shows the update status "blocked")
#   PREFIX/bin/varnex                                 a relative symlink to the bundle's executable;
#                                                     the running program sees the resolved path
#                                                     (/proc/self/exe), so this starts a packaged run
#   PREFIX/share/applications/<id>.desktop            the desktop entry, Exec=PREFIX/bin/varnex
#   PREFIX/share/metainfo/<id>.metainfo.xml           the AppStream metainfo
#   PREFIX/share/icons/hicolor/*/apps/<id>.{png,svg}  the icon
# DESTDIR is honoured, for packaging: files go below it, the paths they name do not.
install(DIRECTORY ${CMAKE_BINARY_DIR}/Varnex.app DESTINATION lib/varnex USE_SOURCE_PERMISSIONS)
install(CODE [[
  set(varnex_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${varnex_root}/bin")
  file(CREATE_LINK ../lib/varnex/Varnex.app/Contents/MacOS/varnex "${varnex_root}/bin/varnex"
       SYMBOLIC)
  message(STATUS "Installing: ${varnex_root}/bin/varnex -> ../lib/varnex/Varnex.app/Contents/MacOS/varnex")
]])
install(CODE "set(varnex_entry_tool \"$<TARGET_FILE:write-desktop-entry>\")
  set(varnex_entry_name \"${VARNEX_BUNDLE_ID}.desktop\")")
install(CODE [[
  get_filename_component(varnex_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(varnex_entry "$ENV{DESTDIR}${varnex_prefix}/share/applications/${varnex_entry_name}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${varnex_prefix}/share/applications")
  message(STATUS "Installing: ${varnex_entry}")
  execute_process(COMMAND "${varnex_entry_tool}" "${varnex_entry}" "${varnex_prefix}/bin/varnex"
                  RESULT_VARIABLE varnex_written)
  if(NOT varnex_written EQUAL 0)
    message(FATAL_ERROR "the desktop entry could not be written")
  endif()
]])
install(FILES ${VARNEX_METAINFO} DESTINATION share/metainfo)
install(DIRECTORY ${varnex_icon_theme} DESTINATION share/icons)
