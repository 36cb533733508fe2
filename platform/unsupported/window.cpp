// Windows on a platform with no backend yet. A port fills in a WindowBackend over its web view and
// the list of them by label; until then no window exists and none can be made.
#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedWindows final : public Windows {
public:
    std::shared_ptr<WindowBackend> window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig&) override {
        return not_supported("a window");
    }
};

}  // namespace

std::unique_ptr<Windows> make_windows() { return std::make_unique<UnsupportedWindows>(); }

}  // namespace platform::unsupported
