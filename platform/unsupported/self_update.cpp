// Updating itself on a platform with no backend yet. A port makes the updater over its bundle
// layout and starts the new copy; until then neither is there.
#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedSelfUpdate final : public SelfUpdate {
public:
    Result<std::shared_ptr<Updater>> updater() override { return not_supported("updating"); }
    Status relaunch(const std::filesystem::path&) override { return not_supported("relaunching"); }
};

}  // namespace

std::unique_ptr<SelfUpdate> make_self_update() { return std::make_unique<UnsupportedSelfUpdate>(); }

}  // namespace platform::unsupported
