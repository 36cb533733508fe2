/*
 * Judges a transfer from successive readings of the clock and the byte count, keeping only the
 * last progress and the start of the current window between calls.
 */
#include "platform/updater/transfer_pace.hpp"

namespace platform::updater {

TransferPace::TransferPace(const PaceLimits& limits, Clock::time_point start)
    : limits_(limits), start_(start), last_progress_(start), window_start_(start) {}

TransferPace::Verdict TransferPace::at(Clock::time_point now, std::uint64_t received) {
    using std::chrono::duration;
    // Tested first, so a transfer both overdue and silent is reported as late.
    if (limits_.deadline.count() > 0 && now - start_ > limits_.deadline) return Verdict::late;

    if (received != last_received_) {
        last_received_ = received;
        last_progress_ = now;
    } else if (limits_.stall.count() > 0 && now - last_progress_ > limits_.stall) {
        return Verdict::stalled;
    }

    if (limits_.low_speed_bytes_per_second > 0 && limits_.low_speed_window.count() > 0) {
        const auto elapsed = now - window_start_;
        if (elapsed >= limits_.low_speed_window) {
            // The window as it really lasted: the checks come about once a second.
            const double needed =
                double(limits_.low_speed_bytes_per_second) * duration<double>(elapsed).count();
            // At 1000 bytes a second, a window checked after 10.5 seconds needs 10500 bytes;
            // exactly that many passes.
            if (double(received - window_received_) < needed) return Verdict::too_slow;
            window_start_ = now;
            window_received_ = received;
        }
    }
    return Verdict::going;
}

}  // namespace platform::updater
