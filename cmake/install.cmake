# cmake --install build --prefix PREFIX lays out, named by the app description (<Name> and
# <program> are "Varnex" and "varnex" for Varnex itself):
#   PREFIX/lib/<program>/<Name>.app                   the bundle, as one folder (the unit an update
#                                                     replaces: a writable PREFIX/lib/<program>
#                                                     lets the copy update itself, a read-only one
#                                                     shows the update status "blocked"); a folder
#                                                     per program, so two apps in one prefix keep
#                                                     their bundles apart
#   PREFIX/bin/<program>                              a relative symlink to the bundle's executable;
#                                                     the running program sees the resolved path
#                                                     (/proc/self/exe), so this starts a packaged run
#   PREFIX/share/applications/<id>.desktop            the desktop entry, Exec=PREFIX/bin/<program>
#   PREFIX/share/metainfo/<id>.metainfo.xml           the AppStream metainfo
#   PREFIX/share/icons/hicolor/*/apps/<id>.{png,svg}  the icon
# DESTDIR is honoured, for packaging: files go below it, the paths they name do not.
install(DIRECTORY ${VARNEX_BUNDLE_DIR} DESTINATION lib/${VARNEX_PROGRAM} USE_SOURCE_PERMISSIONS)
install(CODE "set(varnex_program \"${VARNEX_PROGRAM}\")
  set(varnex_bundle_name \"${VARNEX_APP_NAME}.app\")
  set(varnex_entry_tool \"$<TARGET_FILE:write-desktop-entry>\")
  set(varnex_entry_name \"${VARNEX_BUNDLE_ID}.desktop\")")
install(CODE [[
  set(varnex_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(varnex_target "../lib/${varnex_program}/${varnex_bundle_name}/Contents/MacOS/${varnex_program}")
  file(MAKE_DIRECTORY "${varnex_root}/bin")
  file(CREATE_LINK "${varnex_target}" "${varnex_root}/bin/${varnex_program}" SYMBOLIC)
  message(STATUS "Installing: ${varnex_root}/bin/${varnex_program} -> ${varnex_target}")
]])
install(CODE [[
  get_filename_component(varnex_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(varnex_entry "$ENV{DESTDIR}${varnex_prefix}/share/applications/${varnex_entry_name}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${varnex_prefix}/share/applications")
  message(STATUS "Installing: ${varnex_entry}")
  execute_process(COMMAND "${varnex_entry_tool}" "${varnex_entry}"
                          "${varnex_prefix}/bin/${varnex_program}"
                  RESULT_VARIABLE varnex_written)
  if(NOT varnex_written EQUAL 0)
    message(FATAL_ERROR "the desktop entry could not be written")
  endif()
]])
install(FILES ${VARNEX_METAINFO} DESTINATION share/metainfo)
install(DIRECTORY ${varnex_icon_theme} DESTINATION share/icons)
