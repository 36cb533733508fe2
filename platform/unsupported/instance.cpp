// The single-instance guard on a platform with no backend yet. A port claims its per-user name
// in build_app and gives it up here; until then there is no guard to give up.
#include "platform/unsupported/backend.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedInstance final : public Instance {
public:
    void release_single_instance() override {}
};

}  // namespace

std::unique_ptr<Instance> make_instance() { return std::make_unique<UnsupportedInstance>(); }

}  // namespace platform::unsupported
