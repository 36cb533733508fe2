#include "platform/files/os_error.hpp"

#include <system_error>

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

}  // namespace platform::files
