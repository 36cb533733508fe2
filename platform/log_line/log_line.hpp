#pragma once
// One line of the application log, written to standard error (the log file once log::start has
// run). The core's log and the backend both write through here, so the layout and the lock are
// the same whoever writes.

#include <ctime>
#include <string>
#include <string_view>

namespace varnex::log {

// "YYYY-MM-DD HH:MM:SS.mmm [level] text\n", local time, one write under a lock. Any thread.
void line(std::string_view level, std::string_view text);

// The line for a broken-down local time and the nanoseconds into its second.
std::string format_line(std::string_view level, std::string_view text, const std::tm& local,
                        long nanoseconds);

}  // namespace varnex::log
