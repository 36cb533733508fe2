// Folders and the running executable. The home folder is GLib's: HOME first, then the account's.
// The cache, log and window-state folders are the bundle id's folders in the XDG base folders;
// nothing here makes a folder. Every folder leaves here absolute: a relative HOME is taken from
// the working folder, so the paths built on it (the log file handed to the engine and shown in
// the start-failure dialog, the settings file) mean the same to every reader.
#include <glib.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/linux/linux_backend.hpp"

namespace platform::linux_backend {
namespace {

std::optional<std::filesystem::path> absolute_folder(const char* value) {
    if (!value || !*value) return std::nullopt;
    std::error_code error;
    auto folder = std::filesystem::absolute(value, error);  // fails when the working folder is gone
    if (error) return std::nullopt;
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    return folder;
}

// The bundle id's folder in an XDG base folder: the variable when it holds an absolute path,
// else home / fallback. A relative value is invalid by the XDG rules and ignored, as other
// programs ignore it. None when the home folder is unknown and the variable gives no path.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback,
                                                const std::optional<std::filesystem::path>& home,
                                                const std::string& bundle_id) {
    const char* value = std::getenv(variable);
    std::optional<std::filesystem::path> base;
    if (value && *value == '/') base = absolute_folder(value);
    else if (home) base = *home / fallback;
    if (!base) return std::nullopt;
    return *base / bundle_id;
}

}  // namespace

std::optional<std::filesystem::path> LinuxBackend::home_dir() {
    return absolute_folder(g_get_home_dir());
}

Result<std::filesystem::path> LinuxBackend::cache_dir() {
    auto folder = xdg_folder("XDG_CACHE_HOME", ".cache", home_dir(), description_.record.bundle_id);
    if (!folder) return fail("the home folder is unknown, so there is no cache folder");
    return *folder;
}

// The log is what the XDG rules call state: kept between runs, neither configuration nor cache.
Result<std::filesystem::path> LinuxBackend::log_dir() {
    auto folder =
        xdg_folder("XDG_STATE_HOME", ".local/state", home_dir(), description_.record.bundle_id);
    if (!folder) return fail("the home folder is unknown, so there is no log folder");
    return *folder / "logs";
}

std::optional<std::filesystem::path> LinuxBackend::window_state_file() {
    if (!description_.window_state) return std::nullopt;
    auto folder =
        xdg_folder("XDG_CONFIG_HOME", ".config", home_dir(), description_.record.bundle_id);
    if (!folder) return std::nullopt;
    return *folder / "window-state.json";
}

std::optional<std::filesystem::path> LinuxBackend::executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace platform::linux_backend
