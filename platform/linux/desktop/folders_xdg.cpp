// Folders and the running executable. The home folder is GLib's: HOME first, then the account's.
// The cache, log and window-state folders are the bundle id's folders in the XDG base folders;
// nothing here makes a folder. Every folder leaves here absolute: a relative HOME is taken from
// the working folder, so the paths built on it (the log file handed to the engine and shown in
// the start-failure dialog, the settings file) mean the same to every reader.
#include <glib.h>

#include "platform/linux/common/xdg_base.hpp"
#include "platform/linux/desktop/folders_xdg.hpp"
#include "platform/processes.hpp"

namespace platform::linux_backend {

std::optional<std::filesystem::path> XdgFolders::home_dir() {
    return absolute_folder(g_get_home_dir());
}

Result<std::filesystem::path> XdgFolders::cache_dir() {
    auto folder = cache_folder(home_dir(), bundle_id_);
    if (!folder) return fail("the home folder is unknown, so there is no cache folder");
    return *folder;
}

Result<std::filesystem::path> XdgFolders::log_dir() { return log_folder(home_dir(), bundle_id_); }

std::optional<std::filesystem::path> XdgFolders::window_state_file() {
    auto folder = xdg_folder("XDG_CONFIG_HOME", ".config", home_dir(), bundle_id_);
    if (!folder) return std::nullopt;
    return *folder / "window-state.json";
}

std::optional<std::filesystem::path> XdgFolders::executable_path() {
    return processes::running_executable();
}

}  // namespace platform::linux_backend
