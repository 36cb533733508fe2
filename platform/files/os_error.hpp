#pragma once
// The operating system's text for an errno value, the one way every failure text shows it.
// Thread-safe, unlike std::strerror, whose buffer a second thread may overwrite.

#include <string>
#include <string_view>

namespace platform::files {

// "Permission denied" for EACCES.
std::string os_error(int error_number);

// "<what>: <text>", as in "cannot open /x: Permission denied".
std::string os_error(std::string_view what, int error_number);

// "<text> (os error <number>)", the form the log's failure texts take.
std::string numbered_os_error(int error_number);

}  // namespace platform::files
