#pragma once
// Writing a whole buffer to a descriptor from a thread that must not throw or allocate: the
// result is the errno of a failed write, 0 once everything is written.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::updater {

inline int write_all(int fd, const unsigned char* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        size -= std::size_t(n);
    }
    return 0;
}

}  // namespace platform::updater
