# The Secret Service keychain and the random source of the Linux backend: the static library
# varnex_secret. Included by platform/linux/CMakeLists.txt and by the keyring tests; the guard
# lets both include it.
if(NOT TARGET varnex_secret)
  pkg_check_modules(VARNEX_SECRET_DEPS REQUIRED IMPORTED_TARGET GLOBAL libsecret-1 gio-2.0 glib-2.0)
  add_library(varnex_secret STATIC
    ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/random_getrandom.cpp)
  target_include_directories(varnex_secret PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(varnex_secret PUBLIC varnex_platform PRIVATE PkgConfig::VARNEX_SECRET_DEPS)
endif()
