#pragma once
// The operating system's text for an errno value, the one way every failure text shows it, and
// the Error of a failed call, which keeps the errno in its code so callers can tell a missing
// file or a full disk from the rest. Thread-safe, unlike std::strerror, whose buffer a second
// thread may overwrite. Take errno into a variable before building anything else: building the
// text may change it.

#include <string>
#include <string_view>
#include <system_error>

#include "platform/result.hpp"

namespace platform::files {

// "Permission denied" for EACCES.
std::string os_error(int error_number);

// "<what>: <text>", as in "cannot open /x: Permission denied".
std::string os_error(std::string_view what, int error_number);

// "<text> (os error <number>)", the form the log's failure texts take.
std::string numbered_os_error(int error_number);

// Errors with those texts and `error_number` as their code.
Error os_fault(int error_number);
Error os_fault(std::string_view what, int error_number, ErrorKind kind = ErrorKind::other);
Error numbered_os_fault(int error_number);
// "<what>: <the code's message>", for the calls that report through std::error_code.
Error os_fault(std::string_view what, const std::error_code& error,
               ErrorKind kind = ErrorKind::other);

}  // namespace platform::files
