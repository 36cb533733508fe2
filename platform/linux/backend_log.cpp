#include "platform/linux/backend_log.hpp"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace platform::linux_backend {

void log_line(std::string_view level, std::string_view text) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    std::string out = stamp;
    out += "[";
    out += level;
    out += "] ";
    out += text;
    out += "\n";
    // One write, so lines from several threads never interleave.
    ssize_t written = ::write(STDERR_FILENO, out.data(), out.size());
    (void)written;
}

}  // namespace platform::linux_backend

namespace platform::linux_backend {

std::string address_for_log(const char* uri) {
    if (!uri) return "(none)";
    constexpr std::size_t limit = 200;
    std::string_view text(uri);
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

}  // namespace platform::linux_backend
