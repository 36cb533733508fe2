/*
 * Fills the caller's span from the kernel, or returns an error with errno's number; an empty span
 * succeeds without a call.
 */
#include "platform/linux/secret_service/random_getrandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>

#include "platform/files/os_error.hpp"

namespace platform::linux_backend {

Status random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            return Error{"getrandom failed: " + files::numbered_os_error(error), error};
        }
        // A call may give less than asked: 300 wanted and 256 given leaves 44.
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace platform::linux_backend
