# What the desktop knows the application by, made from the application record:
#   <Name>.app/Contents/Resources/icons/hicolor/<N>x<N>/apps/<id>.png   the icon, rendered from
#   <Name>.app/Contents/Resources/icons/hicolor/scalable/apps/<id>.svg   the description's icon
#   <id>.desktop                                                     the desktop entry, whose
#                                                                    Exec starts this build's bundle
#   <id>.metainfo.xml                                                the AppStream metainfo
# The install (cmake/install.cmake) takes the icons and the metainfo as they are and writes the
# desktop entry again for the installed program.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(varnex_icon_sizes 16 24 32 48 64 128 256)
set(varnex_icon_source ${VARNEX_APP_ICON})
set(varnex_icon_theme ${VARNEX_BUNDLE_DIR}/Contents/Resources/icons/hicolor)
set(varnex_icon_files ${varnex_icon_theme}/scalable/apps/${VARNEX_BUNDLE_ID}.svg)
add_custom_command(OUTPUT ${varnex_icon_theme}/scalable/apps/${VARNEX_BUNDLE_ID}.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${varnex_icon_source}
          ${varnex_icon_theme}/scalable/apps/${VARNEX_BUNDLE_ID}.svg
  DEPENDS ${varnex_icon_source}
  COMMENT "Copying the scalable icon into ${VARNEX_APP_NAME}.app")
foreach(size ${varnex_icon_sizes})
  set(png ${varnex_icon_theme}/${size}x${size}/apps/${VARNEX_BUNDLE_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${varnex_icon_theme}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${varnex_icon_source}
    DEPENDS ${varnex_icon_source}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND varnex_icon_files ${png})
endforeach()
add_custom_target(varnex_icons ALL DEPENDS ${varnex_icon_files})

set(VARNEX_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/${VARNEX_BUNDLE_ID}.desktop)
set(VARNEX_METAINFO ${CMAKE_BINARY_DIR}/${VARNEX_BUNDLE_ID}.metainfo.xml)
add_custom_command(OUTPUT ${VARNEX_DESKTOP_ENTRY}
  COMMAND write-desktop-entry ${VARNEX_DESKTOP_ENTRY}
          ${VARNEX_BUNDLE_DIR}/Contents/MacOS/${VARNEX_PROGRAM}
  DEPENDS write-desktop-entry
  COMMENT "Writing ${VARNEX_BUNDLE_ID}.desktop")
add_custom_command(OUTPUT ${VARNEX_METAINFO}
  COMMAND write-metainfo ${VARNEX_METAINFO} ${VARNEX_RELEASE_DATE}
  DEPENDS write-metainfo
  COMMENT "Writing ${VARNEX_BUNDLE_ID}.metainfo.xml")
add_custom_target(varnex_desktop_files ALL DEPENDS ${VARNEX_DESKTOP_ENTRY} ${VARNEX_METAINFO})
