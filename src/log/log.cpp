#include "src/log/log.hpp"

#include "platform/files/rotated_stderr.hpp"

namespace varnex::log {

platform::Result<std::filesystem::path> start(const std::filesystem::path& folder) {
    return platform::files::rotate_into_stderr(folder, "app.log", "app.old.log");
}

}  // namespace varnex::log
