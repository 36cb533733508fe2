#pragma once
// When a transfer has gone on too long, decided apart from libcurl so the rule can be run on a
// clock of a test's own. Each limit is off at 0:
// - stall: nothing received for `stall` (a server that stopped);
// - low speed: fewer than `low_speed_bytes_per_second` on average over a whole window of
//   `low_speed_window`, the windows following each other from the start. A server that trickles
//   a byte now and then never stalls, but ends here within a window or two; a slow link that keeps
//   its pace goes on for as long as the package needs;
// - deadline: a fixed cap on the whole transfer, however steady.
// The low-speed rule takes the place of a deadline that grew with the bytes received: that one
// cut every large package on a link slower than its rate.

#include <chrono>
#include <cstdint>

namespace platform::updater {

struct PaceLimits {
    std::chrono::seconds stall{0};
    std::uint64_t low_speed_bytes_per_second = 0;
    std::chrono::seconds low_speed_window{0};
    std::chrono::seconds deadline{0};
};

class TransferPace {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { going, stalled, too_slow, late };

    TransferPace(const PaceLimits& limits, Clock::time_point start);

    // `received` counts every byte so far (never less than at the last call). Once a verdict
    // other than going is given, the transfer is to end.
    Verdict at(Clock::time_point now, std::uint64_t received);

    const PaceLimits& limits() const { return limits_; }

private:
    PaceLimits limits_;
    Clock::time_point start_;
    Clock::time_point last_progress_;
    std::uint64_t last_received_ = 0;
    Clock::time_point window_start_;
    std::uint64_t window_received_ = 0;
};

}  // namespace platform::updater
