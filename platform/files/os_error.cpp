/*
 * Turns errno values and std::error_code into text and into Error values. The errno texts all rest
 * on the one-argument os_error, and the Error builders keep the number beside the text.
 */
#include "platform/files/os_error.hpp"

namespace platform::files {

// The generic category asks strerror_r, into a buffer of its own.
std::string os_error(int error_number) { return std::generic_category().message(error_number); }

std::string os_error(std::string_view what, int error_number) {
    std::string text(what);
    text += ": ";
    text += os_error(error_number);
    return text;
}

std::string numbered_os_error(int error_number) {
    return os_error(error_number) + " (os error " + std::to_string(error_number) + ")";
}

Error os_fault(int error_number) { return Error{os_error(error_number), error_number}; }

Error os_fault(std::string_view what, int error_number, ErrorKind kind) {
    return Error{os_error(what, error_number), error_number, kind};
}

Error numbered_os_fault(int error_number) {
    return Error{numbered_os_error(error_number), error_number};
}

// The message comes from the code's own category, since the same number can mean something else
// outside the generic one.
Error os_fault(std::string_view what, const std::error_code& error, ErrorKind kind) {
    std::string text(what);
    text += ": ";
    text += error.message();
    return Error{std::move(text), error.value(), kind};
}

}  // namespace platform::files
