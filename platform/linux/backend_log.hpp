#pragma once
// The backend's own log lines, through the application log's one line writer (standard error,
// which is the log file in a packaged run). The core's log module is out of the backend's reach.

#include <string>
#include <string_view>

namespace platform::linux_backend {

// varnex::log::line under the name the backend passes around. Any thread.
void log_line(std::string_view level, std::string_view text);

// An address as a log line shows it (url::for_log: no user information, query or fragment).
// Null gives "(none)".
std::string address_for_log(const char* uri);

}  // namespace platform::linux_backend
