/*
 * Finds the path of the running program through the kernel's /proc/self/exe link; a failed read
 * gives nullopt.
 */
#include <system_error>

#include "platform/processes.hpp"

namespace platform::processes {

std::optional<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace platform::processes
