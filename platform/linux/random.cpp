/*
 * Fills a buffer with random bytes from the kernel, or returns a failure that carries the system's
 * error text.
 */
#include "platform/linux/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::linux_backend {

Status random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may give fewer bytes than asked for, so each pass continues after those
        // already filled.
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since later calls may change errno.
            int error = errno;
            char buffer[256];
            const char* description = ::strerror_r(error, buffer, sizeof buffer);
            return fail("getrandom failed: " + std::string(description) + " (os error " +
                        std::to_string(error) + ")");
        }
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace platform::linux_backend
