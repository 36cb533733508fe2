#include "platform/log_line/log_line.hpp"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/log_line/repeats.hpp"

namespace platform::log_line {
namespace {

void write_to_stderr(std::string_view out) {
    // The process's standard-error lock (stdio's own, so a stray fprintf to stderr cannot cut
    // into a line either): lines of different threads never interleave.
    ::flockfile(stderr);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // disk full, file gone: the line is lost and the shell goes on
        }
    }
    ::funlockfile(stderr);
}

// The open file behind descriptor 2: whoever points it elsewhere (a test's capture, say), the
// counts of one place never hide lines in the next.
unsigned long long destination() {
    struct stat about {};
    if (::fstat(STDERR_FILENO, &about) != 0) return 0;
    return (static_cast<unsigned long long>(about.st_dev) << 40) ^ about.st_ino;
}

// Never destroyed: threads the process leaves running may log while it exits. The counts still
// waiting are written when the process exits by returning from main or calling exit.
RepeatFilter& the_filter() {
    static auto* filter = [] {
        auto* made = new RepeatFilter(RepeatLimits{}, write_to_stderr);
        std::atexit([] { flush(); });
        return made;
    }();
    return *filter;
}

std::atomic<Writer> forwarded{nullptr};

}  // namespace

std::string format_line(std::string_view level, std::string_view text, const std::tm& local,
                        long nanoseconds) {
    char stamp[64];
    int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, nanoseconds / 1'000'000);
    std::string out;
    out.reserve(static_cast<std::size_t>(n > 0 ? n : 0) + level.size() + text.size() + 5);
    out.append(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
    out.append(" [").append(level).append("] ").append(text).append("\n");
    return out;
}

std::string stamped_line(std::string_view level, std::string_view text, const timespec& wall) {
    std::tm local{};
    time_t seconds = wall.tv_sec;
    if (!::localtime_r(&seconds, &local)) local = std::tm{};
    return format_line(level, text, local, wall.tv_nsec);
}

void line(std::string_view level, std::string_view text) {
    if (auto writer = forwarded.load(std::memory_order_acquire)) {
        writer(level, text);
        return;
    }
    the_filter().line(level, text, Moment::now(), destination());
}

void flush() { the_filter().flush(Moment::now()); }

void restart() { the_filter().restart(Moment::now()); }

void forward_to(Writer writer) { forwarded.store(writer, std::memory_order_release); }

}  // namespace platform::log_line
