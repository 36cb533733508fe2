#pragma once
// The package test for dropped items. Linux has no packages; a directory counts as one when its
// extension is one that macOS gives its bundles (app, bundle, framework, plugin, kext, xpc,
// appex, pkg, mpkg, prefPane, qlgenerator, mdimporter, saver, wdgt), matched ignoring ASCII case
// as the Finder does ("Tool.APP" is a package there too).

#include <optional>
#include <string_view>

namespace varnex::drops {

// The text after the last dot of the path's last component; nothing when that component has no
// dot other than its first character, or is "." or "..". Trailing "/" and "/." are not
// components. "a.." has the empty extension.
std::optional<std::string_view> extension(std::string_view path);
bool has_extension(std::string_view path);

// The path as the file system's bytes. False for bytes that are not UTF-8 or hold a NUL, and for
// anything that is not a directory (symlinks followed) with a bundle extension.
bool is_package(std::string_view path);

}  // namespace varnex::drops
