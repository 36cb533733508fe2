// The application's folders on a platform with no backend yet. A port names the system's own
// places; until then there is no home, no cache or log folder, and no known executable.
#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedFolders final : public Folders {
public:
    std::optional<std::filesystem::path> home_dir() override { return std::nullopt; }
    Result<std::filesystem::path> cache_dir() override { return not_supported("a cache folder"); }
    Result<std::filesystem::path> log_dir() override { return not_supported("a log folder"); }
    std::optional<std::filesystem::path> executable_path() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<Folders> make_folders() { return std::make_unique<UnsupportedFolders>(); }

}  // namespace platform::unsupported
