# The desktop program and the bundle it runs from.
#   build/varnex                               a development run (engine from the environment)
#   build/Varnex.app/Contents/MacOS/varnex     a packaged run, with varnex-engine beside it
#   build/Varnex.app/Contents/Info.plist       written from the application record
#   build/Varnex.app/Contents/Frameworks/libvarnex-desktop.so   the GTK backend, loaded once the
#                                              program knows it will run
#   build/Varnex.app/Contents/Frameworks/libvarnex-updater.so   the updater, loaded on first use
#                                              (build/libvarnex-*.so serve build/varnex)
if(NOT VARNEX_DESKTOP)
  return()
endif()

add_executable(varnex ${PROJECT_SOURCE_DIR}/src/main/main.cpp)
target_link_libraries(varnex PRIVATE varnex_core varnex_desktop_loader)
add_dependencies(varnex varnex_desktop_module varnex_updater_module)

set(varnex_bundle ${CMAKE_BINARY_DIR}/Varnex.app/Contents)
add_custom_command(TARGET varnex POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varnex_bundle}/MacOS
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:varnex> ${varnex_bundle}/MacOS/varnex
  COMMENT "Copying varnex into Varnex.app")


add_custom_command(OUTPUT ${varnex_bundle}/Info.plist
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varnex_bundle}
  COMMAND write-plist ${varnex_bundle}/Info.plist varnex
  DEPENDS write-plist
  COMMENT "Writing Varnex.app/Contents/Info.plist")
add_custom_target(varnex_plist ALL DEPENDS ${varnex_bundle}/Info.plist)

include(${CMAKE_CURRENT_LIST_DIR}/desktop_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
