#include <system_error>

#include "src/engine/engine.hpp"

namespace varnex::engine {

std::optional<std::filesystem::path> bundled_engine(const std::filesystem::path& executable) {
    if (!executable.has_parent_path()) return std::nullopt;
    auto candidate = executable.parent_path() / "varnex-engine";
    std::error_code ec;
    // status() follows symbolic links; a folder or a dangling link does not count.
    if (!std::filesystem::is_regular_file(std::filesystem::status(candidate, ec)))
        return std::nullopt;
    return candidate;
}

}  // namespace varnex::engine
