#pragma once
// Replacing a bundle with the one in a package, so that a kill at any instant leaves a launchable
// bundle at the bundle path, old or new.
//
// The package is unpacked into a fresh folder beside the bundle, on the same file system:
// "<parent>/.<bundle name>.install-XXXXXX", the write-back of each file starting as it is
// written. Its shape is checked and every file and folder of the new tree is flushed to disk
// (flusher.hpp); then one renameat2(RENAME_EXCHANGE) swaps the old and new bundles, the parent
// folder is flushed, and the old tree (now inside the temporary folder) is removed. A kill
// before the swap leaves the old bundle and a stray temporary folder; a kill after it leaves the
// new bundle and the old tree in the temporary folder. Either way the next install removes the
// leftovers first.
//
// Where the file system cannot exchange (EINVAL, ENOSYS), two renames do it instead: the old
// bundle is moved aside to "<parent>/.<bundle name>.old", the new one into place. A kill between
// the two leaves no bundle at the path for that instant; the next install moves the aside copy
// back before anything else.
//
// Installs of one bundle are serialised with flock on its parent folder.
//
// The new bundle must say in its Info.plist that it is the version being installed: a release
// whose bundle is another version would be found and installed again at every start.

#include <filesystem>
#include <string>

#include "platform/result.hpp"
#include "platform/updater/package.hpp"

namespace platform::updater {

struct InstallOptions {
    UnpackLimits limits;
    bool allow_exchange = true;  // false: the two-rename path, for tests
    bool durable = true;         // fsync the new tree and the parent folder
};

struct InstallOutcome {
    bool exchanged = true;  // false: the two-rename path was taken
};

// `package_fd` is read from offset 0; the caller keeps it open. `version` is the release's:
// the new bundle's CFBundleShortVersionString must be exactly that.
Result<InstallOutcome> install_package(int package_fd, const std::filesystem::path& bundle,
                                       const std::string& version, const InstallOptions& options);

// Undoes what an interrupted install left beside the bundle; also the first step of an install.
Status recover_interrupted_install(const std::filesystem::path& bundle);

// Names of what an install leaves beside the bundle while it runs.
std::string install_folder_prefix(const std::filesystem::path& bundle);  // ".Varnex.app.install-"
std::string aside_name(const std::filesystem::path& bundle);             // ".Varnex.app.old"

}  // namespace platform::updater
