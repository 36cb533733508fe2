// Random bytes from the kernel's generator, getrandom(2).
#include "platform/linux/linux_backend.hpp"

#ifdef VARNEX_HAVE_SECRET_SERVICE
#include "platform/linux/random.hpp"
#else
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform::linux_backend {

Status LinuxBackend::random_bytes(std::span<std::uint8_t> out) {
#ifdef VARNEX_HAVE_SECRET_SERVICE
    return linux_backend::random_bytes(out);
#else
    // Temporary: the same call, until the backend's random source is part of the build.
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
#endif
}

}  // namespace platform::linux_backend
