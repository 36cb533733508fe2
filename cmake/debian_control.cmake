# The Debian package's control file, from the app description, for scripts/package:
#   build/debian/control.in
# scripts/package fills in @VERSION@, @ARCH@, @INSTALLED_SIZE@ and @LIBRARIES@ (the libraries the
# programs link, as dpkg-shlibdeps names their packages). The engine's own needs (Node.js for the
# demo engine) come from the description's engine "depends".
set(varnex_depends "@LIBRARIES@")
if(NOT VARNEX_ENGINE_DEPENDS STREQUAL "")
  string(APPEND varnex_depends ", ${VARNEX_ENGINE_DEPENDS}")
endif()
set(varnex_description "")
foreach(line IN LISTS VARNEX_DEBIAN_DESCRIPTION)
  if(line STREQUAL "")
    string(APPEND varnex_description " .\n")
  else()
    string(APPEND varnex_description " ${line}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/debian/control.in.new
"Package: ${VARNEX_DEBIAN_PACKAGE}
Version: @VERSION@
Architecture: @ARCH@
Maintainer: ${VARNEX_DEBIAN_MAINTAINER}
Installed-Size: @INSTALLED_SIZE@
Depends: ${varnex_depends}
Recommends: gnome-keyring, gstreamer1.0-libav, fonts-noto-color-emoji, fonts-noto-cjk, hunspell-en-us | hunspell-dictionary
Section: utils
Priority: optional
Description: ${VARNEX_DEBIAN_SYNOPSIS}
${varnex_description}")
# Rewritten only when it changes, so a configure alone leaves it as it was.
file(COPY_FILE ${CMAKE_BINARY_DIR}/debian/control.in.new ${CMAKE_BINARY_DIR}/debian/control.in
     ONLY_IF_DIFFERENT)
file(REMOVE ${CMAKE_BINARY_DIR}/debian/control.in.new)
