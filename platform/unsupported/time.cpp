// Timers on a platform with no backend yet. A port keeps a share of the TimerTask in its loop's
// timeout and fires it there; until then every timer is refused: an empty Timer, its task dropped.
#include "platform/unsupported/backend.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedClock final : public Clock {
public:
    Timer post_after(std::chrono::milliseconds, std::function<void()>) override { return {}; }
};

}  // namespace

std::unique_ptr<Clock> make_clock() { return std::make_unique<UnsupportedClock>(); }

}  // namespace platform::unsupported
