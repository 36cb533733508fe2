#pragma once
// One line of the application log, written to standard error (the log file once log::start has
// run). The core's log and the backend both write through here (the desktop module through the
// program's copy), so the layout, the lock and the count of repeats are the same whoever writes.

#include <ctime>
#include <string>
#include <string_view>

namespace platform::log_line {

// "YYYY-MM-DD HH:MM:SS.mmm [level] text\n", local time, one write under a lock. A line of a kind
// logged in the last 10 s is counted instead, and the count written once that time is up; past
// 10 MiB in one destination only errors are written (repeats.hpp). Any thread.
void line(std::string_view level, std::string_view text);

// Writes the counts of repeats still waiting. Before the process ends.
void flush();

// Descriptor 2 now points somewhere new: counts still waiting are written first, to the old
// place (call before the switch), and the size budget starts again.
void restart();

// Hands this copy's lines to another writer: a module's copy to the program's, so that one writer
// counts every line of the process. Null writes here again. Main thread, before other threads.
using Writer = void (*)(std::string_view level, std::string_view text);
void forward_to(Writer writer);

// The line for a broken-down local time and the nanoseconds into its second.
std::string format_line(std::string_view level, std::string_view text, const std::tm& local,
                        long nanoseconds);

// The line for a wall-clock instant, in local time.
std::string stamped_line(std::string_view level, std::string_view text, const timespec& wall);

}  // namespace platform::log_line
