#include "src/updates/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace varnex::updates::files {
namespace {

platform::Error last_error() { return platform::fail(os_error(errno)); }

// Closes the descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

std::string os_error(int error_number) { return std::generic_category().message(error_number); }

platform::Result<std::string> read_text(const std::filesystem::path& file) {
    Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return last_error();
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read_some(in.fd, buffer, sizeof buffer);
        if (n < 0) return last_error();
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

platform::Status readable(const std::filesystem::path& file) {
    Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return last_error();
    char byte;
    if (read_some(in.fd, &byte, 1) < 0) return last_error();  // EISDIR for a folder
    return {};
}

platform::Status write_replacing(const std::filesystem::path& target, std::string_view text) {
    auto beside = target;
    beside += ".new";
    Descriptor out{::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0) return last_error();
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(out.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto error = last_error();
            ::unlink(beside.c_str());
            return error;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // On disk before it takes the target's name, so a crash cannot leave an empty record.
    if (::fsync(out.fd) != 0 || ::close(std::exchange(out.fd, -1)) != 0 ||
        ::rename(beside.c_str(), target.c_str()) != 0) {
        auto error = last_error();
        ::unlink(beside.c_str());
        return error;
    }
    return {};
}

void remove_quietly(const std::filesystem::path& file) { (void)::unlink(file.c_str()); }

}  // namespace varnex::updates::files
