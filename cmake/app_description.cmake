# The app description: one JSON file that says which app this build makes (its name, id, program,
# version, icon, engine, update endpoint and key, keychain item, settings file, Debian package).
# The default is app-record/app.json; an author passes -DVARNEX_APP=/path/to/app.json. Paths in it
# are relative to the file's folder. Everything named after the app (bundle, program, desktop
# entry, metainfo, package, keychain item, settings file, window title, dialog texts) follows it.
#
# Sets, for the rest of the build:
#   VARNEX_APP_NAME, VARNEX_BUNDLE_ID, VARNEX_PROGRAM, VARNEX_APP_SUMMARY, VARNEX_APP_ICON,
#   VARNEX_APP_MENU_NAME, VARNEX_APP_PACKAGE_NAME, VARNEX_KEYCHAIN_SERVICE,
#   VARNEX_KEYCHAIN_ACCOUNT, VARNEX_SETTINGS_PATH, VARNEX_ENGINE_LAUNCHER, VARNEX_ENGINE_FOLDER,
#   VARNEX_ENGINE_FILES, VARNEX_ENGINE_DEPENDS, VARNEX_WINDOW_ORIGINS(_TEXT), VARNEX_DEBIAN_* and
#   VARNEX_BUNDLE_DIR
# and the cache variables VARNEX_VERSION, VARNEX_UPDATE_ENDPOINT and VARNEX_UPDATE_PUBKEY.

# varnex_app_text(OUT DEFAULT MEMBER...): the text at MEMBER... (one path into the object), or
# DEFAULT when it is absent. A member of another type is a mistake worth stopping for.
function(varnex_app_text out default)
  string(JSON type ERROR_VARIABLE missing TYPE "${varnex_app_json}" ${ARGN})
  if(missing)
    set(${out} "${default}" PARENT_SCOPE)
    return()
  endif()
  if(NOT type STREQUAL "STRING")
    string(JOIN "." where ${ARGN})
    message(FATAL_ERROR "VARNEX_APP: \"${where}\" in ${varnex_app_file} is not a string")
  endif()
  string(JSON value GET "${varnex_app_json}" ${ARGN})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# varnex_app_list(OUT MEMBER...): the strings of an array, as a CMake list; empty when absent.
function(varnex_app_list out)
  set(items)
  string(JSON count ERROR_VARIABLE missing LENGTH "${varnex_app_json}" ${ARGN})
  if(NOT missing AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${varnex_app_json}" ${ARGN} ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(varnex_app_required out)
  varnex_app_text(value "" ${ARGN})
  if(value STREQUAL "")
    string(JOIN "." where ${ARGN})
    message(FATAL_ERROR "VARNEX_APP: ${varnex_app_file} names no \"${where}\"")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# varnex_app_cache(VAR VALUE DOC): VAR in the cache, from the description. A value set by hand
# (-DVAR=...) stays through later configures; one that came from the description follows the
# description when it changes, so editing the file or naming another one takes effect.
function(varnex_app_cache var value doc)
  set(seen VARNEX_APP_SEEN_${var})
  if(NOT DEFINED CACHE{${var}} OR
     (DEFINED CACHE{${seen}} AND "$CACHE{${var}}" STREQUAL "$CACHE{${seen}}"))
    set(${var} "${value}" CACHE STRING "${doc}" FORCE)
  endif()
  set(${seen} "${value}" CACHE INTERNAL "")
endfunction()

# A file path of the description, made absolute against the description's folder.
function(varnex_app_path out relative)
  if(relative STREQUAL "")
    set(${out} "" PARENT_SCOPE)
  else()
    get_filename_component(absolute "${relative}" ABSOLUTE BASE_DIR "${varnex_app_dir}")
    set(${out} "${absolute}" PARENT_SCOPE)
  endif()
endfunction()

# varnex_read_app(FILE): the description's values as variables of the caller's scope (the
# names above, and varnex_app_version, varnex_endpoint and varnex_pubkey). Stops the configure
# with a clear message when the file is not a description.
macro(varnex_read_app file)
  get_filename_component(varnex_app_file "${file}" ABSOLUTE)
  if(NOT EXISTS "${varnex_app_file}")
    message(FATAL_ERROR "VARNEX_APP: no app description at ${varnex_app_file}")
  endif()
  get_filename_component(varnex_app_dir "${varnex_app_file}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${varnex_app_file}")
  file(READ "${varnex_app_file}" varnex_app_json)
  string(JSON varnex_app_type ERROR_VARIABLE varnex_app_error TYPE "${varnex_app_json}")
  if(varnex_app_error OR NOT varnex_app_type STREQUAL "OBJECT")
    message(FATAL_ERROR "VARNEX_APP: ${varnex_app_file} is not a JSON object ${varnex_app_error}")
  endif()
  varnex_app_required(VARNEX_APP_NAME name)
  varnex_app_required(VARNEX_BUNDLE_ID id)
  varnex_app_required(varnex_app_version version)
  string(TOLOWER "${VARNEX_APP_NAME}" varnex_lower_name)
  string(REGEX REPLACE "[^a-z0-9.+-]" "" varnex_lower_name "${varnex_lower_name}")
  varnex_app_text(VARNEX_PROGRAM "${varnex_lower_name}" program)
  if(NOT VARNEX_PROGRAM MATCHES "^[A-Za-z0-9][A-Za-z0-9._+-]*$")
    message(FATAL_ERROR "VARNEX_APP: the program name \"${VARNEX_PROGRAM}\" is not a plain file name")
  endif()
  if(NOT VARNEX_APP_NAME MATCHES "^[^/]+$" OR VARNEX_APP_NAME MATCHES "^\\.")
    message(FATAL_ERROR "VARNEX_APP: the name \"${VARNEX_APP_NAME}\" cannot name a bundle folder")
  endif()
  varnex_app_text(VARNEX_APP_SUMMARY "A native desktop app" summary)
  varnex_app_text(VARNEX_APP_MENU_NAME "${VARNEX_APP_NAME}" menuName)
  varnex_app_text(VARNEX_APP_PACKAGE_NAME "${VARNEX_PROGRAM}" packageName)
  varnex_app_text(varnex_icon "${PROJECT_SOURCE_DIR}/app-record/icon.svg" icon)
  varnex_app_path(VARNEX_APP_ICON "${varnex_icon}")
  varnex_app_text(VARNEX_KEYCHAIN_SERVICE "${VARNEX_APP_NAME} Safe Storage" keychain service)
  varnex_app_text(VARNEX_KEYCHAIN_ACCOUNT "${VARNEX_APP_NAME}" keychain account)
  varnex_app_text(VARNEX_SETTINGS_PATH ".${VARNEX_PROGRAM}/settings.json" settings)
  varnex_app_text(varnex_launcher "" engine launcher)
  varnex_app_path(VARNEX_ENGINE_LAUNCHER "${varnex_launcher}")
  varnex_app_text(varnex_engine_folder "" engine folder)
  varnex_app_path(VARNEX_ENGINE_FOLDER "${varnex_engine_folder}")
  varnex_app_list(VARNEX_ENGINE_FILES engine files)
  varnex_app_text(VARNEX_ENGINE_DEPENDS "" engine depends)
  varnex_app_text(VARNEX_DEBIAN_PACKAGE "${VARNEX_PROGRAM}" debian package)
  varnex_app_text(VARNEX_DEBIAN_MAINTAINER "${VARNEX_APP_NAME} <${VARNEX_PROGRAM}@localhost>"
                  debian maintainer)
  varnex_app_text(VARNEX_DEBIAN_SYNOPSIS "${VARNEX_APP_SUMMARY}" debian synopsis)
  varnex_app_list(VARNEX_DEBIAN_DESCRIPTION debian description)
  if(NOT VARNEX_DEBIAN_DESCRIPTION)
    set(VARNEX_DEBIAN_DESCRIPTION
        "The application lies in /usr/lib/${VARNEX_PROGRAM}/${VARNEX_APP_NAME}.app.")
  endif()
  # Origins besides the engine's page's that the window may show when the page goes there
  # itself (a sign-in page, say), as "scheme://host[:port]", one string each.
  varnex_app_list(VARNEX_WINDOW_ORIGINS windowOrigins)
  foreach(origin ${VARNEX_WINDOW_ORIGINS})
    if(NOT origin MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$" AND
       NOT origin MATCHES "^https?://\\[[0-9A-Fa-f:.]+\\](:[0-9]+)?$")
      message(FATAL_ERROR "VARNEX_APP: \"${origin}\" in ${varnex_app_file}'s windowOrigins is "
                          "not an origin (scheme://host[:port], http or https)")
    endif()
  endforeach()
  string(JOIN ";" VARNEX_WINDOW_ORIGINS_TEXT ${VARNEX_WINDOW_ORIGINS})
  varnex_app_text(varnex_endpoint "" updates endpoint)
  varnex_app_text(varnex_pubkey "" updates pubkey)

  foreach(path VARNEX_APP_ICON VARNEX_ENGINE_LAUNCHER)
    if(NOT "${${path}}" STREQUAL "" AND NOT EXISTS "${${path}}")
      message(FATAL_ERROR "VARNEX_APP: ${${path}} (named in ${varnex_app_file}) does not exist")
    endif()
  endforeach()
  # These become C string literals in the record.
  foreach(text VARNEX_APP_NAME VARNEX_BUNDLE_ID VARNEX_APP_SUMMARY VARNEX_APP_MENU_NAME
          VARNEX_APP_PACKAGE_NAME VARNEX_KEYCHAIN_SERVICE VARNEX_KEYCHAIN_ACCOUNT
          VARNEX_SETTINGS_PATH varnex_app_version varnex_endpoint varnex_pubkey)
    if("${${text}}" MATCHES "[\"\\\\\n\r\t]")
      message(FATAL_ERROR "VARNEX_APP: \"${${text}}\" in ${varnex_app_file} holds a quote, a "
                          "backslash or a control character")
    endif()
  endforeach()
  if(IS_ABSOLUTE "${VARNEX_SETTINGS_PATH}" OR VARNEX_SETTINGS_PATH MATCHES "(^|/)\\.\\.(/|$)")
    message(FATAL_ERROR "VARNEX_APP: \"settings\" is a path inside the home folder, not "
                        "\"${VARNEX_SETTINGS_PATH}\"")
  endif()
endmacro()

set(VARNEX_APP "${PROJECT_SOURCE_DIR}/app-record/app.json" CACHE FILEPATH
    "The app description this build makes (JSON)")
# Earlier builds kept the id in the cache, where it would shadow the description.
unset(VARNEX_BUNDLE_ID CACHE)
varnex_read_app("${VARNEX_APP}")

varnex_app_cache(VARNEX_VERSION "${varnex_app_version}" "Version of this build")
varnex_app_cache(VARNEX_UPDATE_ENDPOINT "${varnex_endpoint}"
                 "Update manifest endpoints, separated by semicolons")
varnex_app_cache(VARNEX_UPDATE_PUBKEY "${varnex_pubkey}"
                 "Base64 of the minisign public-key file that signs releases")
if(VARNEX_UPDATE_ENDPOINT STREQUAL "" OR VARNEX_UPDATE_PUBKEY STREQUAL "")
  message(WARNING "${VARNEX_APP_NAME} names no update endpoint and public key (\"updates\" in "
                  "${varnex_app_file}, or VARNEX_UPDATE_ENDPOINT and VARNEX_UPDATE_PUBKEY): "
                  "this build never updates itself, and its update status is \"off\".")
endif()

set(VARNEX_BUNDLE_DIR "${CMAKE_BINARY_DIR}/${VARNEX_APP_NAME}.app")
