// The page's commands on a platform with no backend yet. A port keeps the capabilities where its
// web view's message handler checks each call against them; until then none is taken.
#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedPageAccess final : public PageAccess {
public:
    Status add_capability(acl::Capability) override { return not_supported("a page command"); }
};

}  // namespace

std::unique_ptr<PageAccess> make_page_access() { return std::make_unique<UnsupportedPageAccess>(); }

}  // namespace platform::unsupported
