#pragma once
// The backend's own log lines, in the application log's line format, on standard error (which
// is the log file in a packaged run). The core's log module is out of the backend's reach.

#include <string>
#include <string_view>

namespace platform::linux_backend {

// "YYYY-MM-DD HH:MM:SS.mmm [level] text\n", local time, in one write. Any thread.
void log_line(std::string_view level, std::string_view text);

// An address as a log line shows it: whole when short, cut with "..." past 200 bytes (a data:
// address can be megabytes). Null gives "(none)".
std::string address_for_log(const char* uri);

}  // namespace platform::linux_backend
