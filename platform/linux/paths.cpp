// Folders and the running executable. The home folder is GLib's: HOME first, then the account's.
#include <glib.h>

#include <cstdlib>
#include <system_error>

#include "platform/linux/linux_backend.hpp"

namespace platform::linux_backend {

std::optional<std::filesystem::path> LinuxBackend::home_dir() {
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::nullopt;
    return std::filesystem::path(home);
}

Result<std::filesystem::path> LinuxBackend::cache_dir() {
    // XDG: a relative XDG_CACHE_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        auto home = home_dir();
        if (!home) return fail("the home folder is unknown, so there is no cache folder");
        base = *home / ".cache";
    }
    return base / description_.record.bundle_id;
}

std::optional<std::filesystem::path> LinuxBackend::window_state_file() {
    if (!description_.window_state) return std::nullopt;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        auto home = home_dir();
        if (!home) return std::nullopt;
        base = *home / ".config";
    }
    return base / description_.record.bundle_id / "window-state.json";
}

std::optional<std::filesystem::path> LinuxBackend::executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace platform::linux_backend
