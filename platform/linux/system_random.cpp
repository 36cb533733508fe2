// Random bytes from the kernel's generator, getrandom(2), which blocks only until the generator
// is first seeded at boot.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/linux_backend.hpp"

namespace platform::gtk {

Status LinuxBackend::random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            int number = errno;
            return fail(std::string("getrandom failed: ") + std::strerror(number) + " (os error " +
                        std::to_string(number) + ")");
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace platform::gtk
