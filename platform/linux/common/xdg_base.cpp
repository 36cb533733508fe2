#include "platform/linux/common/xdg_base.hpp"

#include <cstdlib>
#include <system_error>

namespace platform::linux_backend {

std::optional<std::filesystem::path> absolute_folder(const char* value) {
    if (!value || !*value) return std::nullopt;
    std::error_code error;
    auto folder = std::filesystem::absolute(value, error);  // fails when the working folder is gone
    if (error) return std::nullopt;
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    return folder;
}

// A relative value means the working folder the program started in, as a relative HOME does:
// every reader in the process (the environment is made to agree, xdg_environment.hpp) and the
// engine's VARNEX_LOG then name the same folder.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback,
                                                const std::optional<std::filesystem::path>& home,
                                                const std::string& bundle_id) {
    auto base = absolute_folder(std::getenv(variable));
    if (!base && home) base = *home / fallback;
    if (!base) return std::nullopt;
    return *base / bundle_id;
}

std::optional<std::filesystem::path> cache_folder(const std::optional<std::filesystem::path>& home,
                                                  const std::string& bundle_id) {
    return xdg_folder("XDG_CACHE_HOME", ".cache", home, bundle_id);
}

// The log is what the XDG rules call state: kept between runs, neither configuration nor cache.
Result<std::filesystem::path> log_folder(const std::optional<std::filesystem::path>& home,
                                         const std::string& bundle_id) {
    auto folder = xdg_folder("XDG_STATE_HOME", ".local/state", home, bundle_id);
    if (!folder) return fail("the home folder is unknown, so there is no log folder");
    return *folder / "logs";
}

}  // namespace platform::linux_backend
