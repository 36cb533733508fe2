#pragma once
// HTTPS GET through libcurl: https only (redirects too, at most 5), the system's CA store or a
// given CA file, proxies from the environment, and time-outs so a stalled server fails instead of
// hanging the caller. The body is handed to a sink piece by piece and never held here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace platform::updater {

struct TransferLimits {
    std::string ca_file;  // empty: the system's store
    long connect_timeout_seconds = 15;
    long stall_seconds = 30;  // nothing received for this long fails the transfer
    // Still running this long after the start fails the transfer (0: no deadline), however
    // steadily bytes trickle in. With `deadline_bytes_per_second`, every that many bytes received
    // move the deadline one second later, so a large body gets time in proportion to its size.
    long deadline_seconds = 0;
    std::uint64_t deadline_bytes_per_second = 0;
    std::uint64_t max_bytes = 0;  // 0: no limit
    std::string user_agent = "Varnex";
};

// Called with each piece of a 2xx answer's body; an error stops the transfer with that text.
using BodySink = std::function<Status(const char* data, std::size_t size)>;

// The final status code (2xx), or an error text: transport failure, time-out, a missed deadline,
// a non-2xx answer ("the server answered 404"), a body over the limit, a body cut short. A sink's
// error comes back as the sink gave it, its code included.
Result<long> https_get(const std::string& url, const TransferLimits& limits, const BodySink& sink);

}  // namespace platform::updater
