#pragma once
// Where the running program sits: <bundle>/Contents/MacOS/<executable>. The update service needs
// the bundle to know whether it can update at all and what to open again, the updater what an
// install replaces, and a relaunch the executable's name.
//
// This is not the run mode, and must not follow it. The run mode (packaged or development,
// decided once at start) asks where the engine comes from: a packaged engine file beside the
// executable brings the log and the single-instance guard. The update service asks something
// else: is there a bundle on disk whose shape an install can replace and a relaunch can start?
// The two part ways: a bundle run with its engine taken from the environment still has a bundle
// to update, and an executable with an engine beside it outside any ".app" folder has none. So
// updates go by this rule alone, on every path, whatever the mode says.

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
