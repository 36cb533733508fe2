# The desktop program and the bundle it runs from, named by the app description (<Name> and
# <program> are "Varnex" and "varnex" for Varnex itself):
#   build/<program>                            a development run (engine from the environment)
#   build/<Name>.app/Contents/MacOS/<program>  a packaged run, with varnex-engine beside it
#   build/<Name>.app/Contents/Info.plist       written from the application record
#   build/<Name>.app/Contents/Frameworks/libvarnex-desktop.so   the GTK backend, loaded once the
#                                              program knows it will run
#   build/<Name>.app/Contents/Frameworks/libvarnex-updater.so   the updater, loaded on first use
#                                              (build/libvarnex-*.so serve build/<program>)
if(NOT VARNEX_DESKTOP)
  return()
endif()

add_executable(varnex ${PROJECT_SOURCE_DIR}/src/main/main.cpp)
target_link_libraries(varnex PRIVATE varnex_core varnex_desktop_loader)
add_dependencies(varnex varnex_desktop_module varnex_updater_module)
set_target_properties(varnex PROPERTIES OUTPUT_NAME ${VARNEX_PROGRAM})

set(varnex_bundle ${VARNEX_BUNDLE_DIR}/Contents)
add_custom_command(TARGET varnex POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varnex_bundle}/MacOS
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:varnex> ${varnex_bundle}/MacOS/${VARNEX_PROGRAM}
  COMMENT "Copying ${VARNEX_PROGRAM} into ${VARNEX_APP_NAME}.app")


add_custom_command(OUTPUT ${varnex_bundle}/Info.plist
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varnex_bundle}
  COMMAND write-plist ${varnex_bundle}/Info.plist ${VARNEX_PROGRAM}
  DEPENDS write-plist
  COMMENT "Writing ${VARNEX_APP_NAME}.app/Contents/Info.plist")
add_custom_target(varnex_plist ALL DEPENDS ${varnex_bundle}/Info.plist)

include(${CMAKE_CURRENT_LIST_DIR}/desktop_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_control.cmake)
