#pragma once
// HTTPS GET through libcurl: https only (redirects too, at most 5), the system's CA store or a
// given CA file, proxies from the environment, and time-outs so a stalled server fails instead of
// hanging the caller. The body is handed to a sink piece by piece and never held here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/result.hpp"
#include "platform/updater/transfer_pace.hpp"

namespace platform::updater {

struct TransferLimits {
    std::string ca_file;  // empty: the system's store
    long connect_timeout_seconds = 15;
    long stall_seconds = 30;  // nothing received for this long fails the transfer
    // Still running this long after the start fails the transfer (0: no deadline), however
    // steadily bytes trickle in.
    long deadline_seconds = 0;
    // Fewer bytes than this a second on average over a window fails the transfer (0: no such
    // rule): a trickle ends, a slow but steady link completes (transfer_pace.hpp).
    std::uint64_t low_speed_bytes_per_second = 0;
    long low_speed_window_seconds = 0;
    std::uint64_t max_bytes = 0;  // 0: no limit
    std::string user_agent = "Varnex";
};

// The limits over time that https_get applies, for TransferPace.
PaceLimits pace_limits(const TransferLimits& limits);

// Called with each piece of a 2xx answer's body; an error stops the transfer with that text.
using BodySink = std::function<Status(const char* data, std::size_t size)>;

// The final status code (2xx), or an error text: transport failure, time-out, a missed deadline,
// a pace under the low-speed rule, a non-2xx answer ("the server answered 404"), a body over the
// limit, a body cut short. A sink's error comes back as the sink gave it, its code included.
Result<long> https_get(const std::string& url, const TransferLimits& limits, const BodySink& sink);

}  // namespace platform::updater
