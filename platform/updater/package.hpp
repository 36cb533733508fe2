#pragma once
// Unpacking an update package: a tar.gz holding one `<name>.app` folder. Every entry is checked
// before libarchive writes it: no absolute paths, no "..", one top-level bundle, only files,
// folders and symlinks (hard links only to files already unpacked inside the bundle), no symlink
// whose target leaves the bundle, no entry written through a symlink, no owner, no set-id bits.

#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace platform::updater {

// Unpacks into `into`, an empty folder whose path has no symlinks in it. Gives the bundle folder.
Result<std::filesystem::path> unpack_package(const std::filesystem::path& package,
                                             const std::filesystem::path& into);

// The bundle's executable name: CFBundleExecutable of Contents/Info.plist, else `fallback`.
// Fails unless Contents/MacOS/<name> is a regular file with its execute bits.
Result<std::string> check_bundle_shape(const std::filesystem::path& bundle, const std::string& fallback);

}  // namespace platform::updater
