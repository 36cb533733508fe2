#include "platform/log_line/log_line.hpp"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace varnex::log {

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

void line(std::string_view level, std::string_view text) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) now = timespec{};
    std::tm local{};
    time_t seconds = now.tv_sec;
    if (!::localtime_r(&seconds, &local)) local = std::tm{};
    std::string out = format_line(level, text, local, now.tv_nsec);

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

}  // namespace varnex::log
