#pragma once
// What keeps a flood out of the log. Lines are taken in periods of a few seconds per kind: the
// first few of a kind in a period are written as given, the rest only counted, and when the
// period is up the count follows as one line. A kind that kept coming gets no fresh allowance in
// the next period, only its count, so a flood costs one line a period. A run's lines stop at a
// size cap, errors excepted, with one line to say so.
//
// Two lines are of one kind when they have the same level and the same words once every word
// that holds a digit or an address ("://", or a leading "/") is set aside: "refused a new window
// for https://a.test/1: ..." and ".../2: ..." are one kind, whatever the page puts in its
// addresses. A kind's first line in its period is written as given.
//
// Repeats are only reported when the writer next writes (a later line, flush, restart): there is
// no timer thread, so an idle log shows the count with its next line or at exit.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::log_line {

struct RepeatLimits {
    std::chrono::steady_clock::duration period = std::chrono::seconds(5);
    std::size_t burst = 3;  // lines of a kind written as given in a period, before counting
    std::size_t size_cap = 10u << 20;  // bytes of lines per destination
    std::size_t kinds = 256;           // kinds remembered at once
};

// When a line is logged: the wall clock for its stamp, the steady clock for the periods.
struct Moment {
    timespec wall{};
    std::chrono::steady_clock::time_point steady{};
    static Moment now();
};

// The kind a line belongs to (see above).
std::string line_kind(std::string_view level, std::string_view text);

class RepeatFilter {
public:
    // Gets each whole line, stamp and "\n" included, under the filter's lock.
    using Sink = std::function<void(std::string_view line)>;
    RepeatFilter(RepeatLimits limits, Sink sink);

    // `destination` names where the sink writes now (the file behind descriptor 2, say): when it
    // differs from the last line's, what was counted for the old place is forgotten and the new
    // place gets a budget of its own.
    void line(std::string_view level, std::string_view text, const Moment& at,
              unsigned long long destination = 0);
    // Writes every count still waiting.
    void flush(const Moment& at);
    // The sink writes somewhere new from here on: counts still waiting go to the old place first,
    // and the new place gets a size budget of its own.
    void restart(const Moment& at);

private:
    struct Kind {
        std::string level;
        std::string text;                             // the kind's first line, as it was written
        std::chrono::steady_clock::time_point since;  // the period's start
        std::chrono::steady_clock::time_point last;   // the last line counted
        std::size_t written = 0;                      // in this period
        std::size_t repeats = 0;                      // counted in this period
        bool flooding = false;                        // counted in the period before
    };
    void write(std::string_view level, std::string_view text, const Moment& at);
    void report(Kind& kind, const Moment& at);
    void close_ended_periods(const Moment& at);
    // Ends the kind's period: its count is written. False when the kind can be forgotten.
    bool end_period(Kind& kind, const Moment& at);
    void flush_locked(const Moment& at);

    std::mutex mutex_;
    RepeatLimits limits_;
    Sink sink_;
    std::unordered_map<std::string, Kind> kinds_;
    std::chrono::steady_clock::time_point next_end_ = std::chrono::steady_clock::time_point::max();
    std::size_t written_ = 0;
    bool capped_ = false;
    unsigned long long destination_ = 0;
};

}  // namespace platform::log_line
