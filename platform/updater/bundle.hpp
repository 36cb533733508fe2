#pragma once
// Where the running program sits: <bundle>/Contents/MacOS/<executable>. The update service needs
// the bundle to know whether it can update at all and what to open again, the updater what an
// install replaces, and a relaunch the executable's name.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::updater {

// The executable's folder, its parent and its grandparent (the bundle) must all exist; the folder
// must end with the components "Contents" and "MacOS" (exact case), and the bundle's extension
// must be exactly "app". Nothing otherwise.
std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& executable);

// The executable's file name as its bundle holds it. Once an install has unlinked the running
// file, Linux reports its path with " (deleted)" after the name; the marker is dropped.
std::string executable_name(const std::filesystem::path& executable);

}  // namespace platform::updater
