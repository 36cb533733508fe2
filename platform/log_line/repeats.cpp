/*
 * Thins out repeated log lines and caps how much one destination receives. Each line first ends
 * the periods that are up, then is looked up by its kind and either written or added to that
 * kind's count. A count later leaves through the same write() as an ordinary line, so it spends
 * the size budget too. The public entry points take mutex_ once and the private helpers rely on it
 * being held, because it is not recursive.
 */
#include "platform/log_line/repeats.hpp"

#include <algorithm>
#include <cctype>

#include "platform/log_line/log_line.hpp"

namespace platform::log_line {
namespace {

bool varies(std::string_view word) {
    if (word.find("://") != std::string_view::npos || word.front() == '/') return true;
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Cuts to tenths rather than rounding, and leaves out a zero tenth: 4250 ms gives 42 tenths and
// "4.2 s", 4000 ms gives "4 s".
std::string seconds_text(std::chrono::steady_clock::duration span) {
    auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

Moment Moment::now() {
    Moment at;
    if (::clock_gettime(CLOCK_REALTIME, &at.wall) != 0 || at.wall.tv_sec < 0) at.wall = timespec{};
    at.steady = std::chrono::steady_clock::now();
    return at;
}

// Separators are kept and a varying word becomes the single byte \x01, so "code 42 at /tmp/x" and
// "code 7 at /tmp/y" at level error both give "error\ncode \x01 at \x01".
std::string line_kind(std::string_view level, std::string_view text) {
    std::string kind(level);
    kind += '\n';
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string_view::npos) end = text.size();
        auto word = text.substr(at, end - at);
        if (!word.empty()) kind += varies(word) ? std::string_view("\x01") : word;
        if (end < text.size()) kind += text[end];
        at = end + 1;
    }
    return kind;
}

RepeatFilter::RepeatFilter(RepeatLimits limits, Sink sink)
    : limits_(limits), sink_(std::move(sink)) {}

void RepeatFilter::line(std::string_view level, std::string_view text, const Moment& at,
                        unsigned long long destination) {
    std::lock_guard lock(mutex_);
    if (destination != destination_) {
        destination_ = destination;
        kinds_.clear();
        next_end_ = std::chrono::steady_clock::time_point::max();
        written_ = 0;
        capped_ = false;
    }
    close_ended_periods(at);
    auto key = line_kind(level, text);
    auto found = kinds_.find(key);
    if (found == kinds_.end()) {
        // A full table is emptied rather than trimmed: waiting counts are written first, and kinds
        // that were flooding start again with a full burst.
        if (kinds_.size() >= limits_.kinds) flush_locked(at);
        found = kinds_
                    .emplace(std::move(key), Kind{std::string(level), std::string(text), at.steady,
                                                  at.steady, 0, 0, false})
                    .first;
        next_end_ = std::min(next_end_, at.steady + limits_.period);
    }
    Kind& kind = found->second;
    // With a burst of 3 and a period of 5 s, lines at 0, 1, 2, 3 and 4 s give three written and
    // two counted. One at 5 s first brings out "repeated 2 more times in 4 s", then is itself only
    // counted, as the kind is now flooding.
    if (!kind.flooding && kind.written < limits_.burst) {
        ++kind.written;
        write(level, text, at);
        return;
    }
    ++kind.repeats;
    kind.last = at.steady;
}

void RepeatFilter::flush(const Moment& at) {
    std::lock_guard lock(mutex_);
    flush_locked(at);
}

void RepeatFilter::restart(const Moment& at) {
    std::lock_guard lock(mutex_);
    flush_locked(at);
    written_ = 0;
    capped_ = false;
}

void RepeatFilter::flush_locked(const Moment& at) {
    for (auto& [key, kind] : kinds_) report(kind, at);
    kinds_.clear();
    next_end_ = std::chrono::steady_clock::time_point::max();
}

void RepeatFilter::close_ended_periods(const Moment& at) {
    // next_end_ is the earliest period end among the remembered kinds, which spares a walk over
    // the map until one is due.
    if (at.steady < next_end_) return;
    next_end_ = std::chrono::steady_clock::time_point::max();
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        auto end = it->second.since + limits_.period;
        if (at.steady >= end && !end_period(it->second, at)) {
            it = kinds_.erase(it);
            continue;
        }
        next_end_ = std::min(next_end_, it->second.since + limits_.period);
        ++it;
    }
}

bool RepeatFilter::end_period(Kind& kind, const Moment& at) {
    // Must be read before report(), which zeroes repeats; report() in turn needs the old since for
    // its time span, so that is reset afterwards.
    kind.flooding = kind.repeats > 0;
    report(kind, at);
    kind.since = at.steady;
    kind.written = 0;
    return kind.flooding;
}

void RepeatFilter::report(Kind& kind, const Moment& at) {
    if (kind.repeats == 0) return;
    std::string count =
        kind.repeats == 1 ? "once more" : std::to_string(kind.repeats) + " more times";
    write(kind.level,
          kind.text + " (repeated " + count + " in " + seconds_text(kind.last - kind.since) + ")",
          at);
    kind.repeats = 0;
}

void RepeatFilter::write(std::string_view level, std::string_view text, const Moment& at) {
    // Past the cap only errors still go out: what the shell itself failed at, which nothing a
    // page does can repeat without the user's hand.
    if (capped_ && level != "error") return;
    auto out = stamped_line(level, text, at.wall);
    // The line that would cross the cap sets off the notice, which goes straight to the sink and
    // is not added to written_. An error line still follows it.
    if (!capped_ && written_ + out.size() > limits_.size_cap) {
        capped_ = true;
        auto notice = stamped_line("error",
                                   "[Log] this run's log reached its limit of " +
                                       size_text(limits_.size_cap) +
                                       ": only error lines are written from here on",
                                   at.wall);
        sink_(notice);
        if (level != "error") return;
    }
    written_ += out.size();
    sink_(out);
}

}  // namespace platform::log_line
