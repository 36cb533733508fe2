#include "src/log/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace varnex::log {

void line(std::string_view level, std::string_view text) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) now = {};
    std::tm local{};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char stamp[64];
    int length = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld",
                               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec,
                               static_cast<long>(now.tv_nsec / 1'000'000));
    std::string out;
    out.reserve(static_cast<std::size_t>(length) + level.size() + text.size() + 5);
    out.append(stamp, static_cast<std::size_t>(length));
    out += " [";
    out += level;
    out += "] ";
    out += text;
    out += '\n';

    // stderr's own lock: lines of different threads never interleave.
    ::flockfile(stderr);
    const char* data = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a line that cannot be written is lost; the program goes on
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::funlockfile(stderr);
}

}  // namespace varnex::log
