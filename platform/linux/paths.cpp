// Folders and the running executable. The home folder is GLib's: HOME first, then the account's.
// The cache, log and window-state folders are the bundle id's folders in the XDG base folders;
// nothing here makes a folder. Every folder leaves here absolute: a relative HOME is taken from
// the working folder, so the paths built on it (the log file handed to the engine and shown in
// the start-failure dialog, the settings file) mean the same to every reader.
#include <glib.h>

#include <cstdlib>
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

// An XDG base folder: the variable when it holds an absolute path, else home / fallback. A
// relative value is invalid by the XDG rules and ignored, as other programs ignore it.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback,
                                              const std::optional<std::filesystem::path>& home) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return absolute_folder(value);
    if (!home) return std::nullopt;
    return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> LinuxBackend::home_dir() {
    return absolute_folder(g_get_home_dir());
}

Result<std::filesystem::path> LinuxBackend::cache_dir() {
    auto base = xdg_base("XDG_CACHE_HOME", ".cache", home_dir());
    if (!base) return fail("the home folder is unknown, so there is no cache folder");
    return *base / description_.record.bundle_id;
}

// The log is what the XDG rules call state: kept between runs, neither configuration nor cache.
Result<std::filesystem::path> LinuxBackend::log_dir() {
    auto base = xdg_base("XDG_STATE_HOME", ".local/state", home_dir());
    if (!base) return fail("the home folder is unknown, so there is no log folder");
    return *base / description_.record.bundle_id / "logs";
}

std::optional<std::filesystem::path> LinuxBackend::window_state_file() {
    if (!description_.window_state) return std::nullopt;
    auto base = xdg_base("XDG_CONFIG_HOME", ".config", home_dir());
    if (!base) return std::nullopt;
    return *base / description_.record.bundle_id / "window-state.json";
}

std::optional<std::filesystem::path> LinuxBackend::executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace platform::linux_backend
