#include "src/log/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace varnex::log {

namespace {

std::string os_error(int number) {
    char buffer[256];
    const char* description = ::strerror_r(number, buffer, sizeof buffer);
    return std::string(description) + " (os error " + std::to_string(number) + ")";
}

}  // namespace

std::filesystem::path folder(const std::filesystem::path& home) {
    return home / "Library" / "Logs" / "Varnex";
}

platform::Result<std::filesystem::path> start(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // 0777 before the umask
    if (ec) return platform::fail(os_error(ec.value()));

    auto current = folder / "app.log";
    auto previous = folder / "app.old.log";
    ::rename(current.c_str(), previous.c_str());  // no app.log yet on a first run: fine

    int fd = ::open(current.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return platform::fail(os_error(errno));
    if (fd == STDERR_FILENO) {
        // Descriptor 2 was closed at launch and open() reused it: keep it, but inheritable.
        ::fcntl(fd, F_SETFD, 0);
        return current;
    }
    // dup2 leaves the new descriptor 2 without close-on-exec, so the engine inherits it.
    if (::dup2(fd, STDERR_FILENO) < 0) {
        int error = errno;
        ::close(fd);
        return platform::fail(os_error(error));
    }
    ::close(fd);
    return current;
}

std::string format_line(std::string_view level, std::string_view text, const std::tm& local,
                        long nanoseconds) {
    char stamp[64];
    int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, nanoseconds / 1'000'000);
    std::string out;
    out.reserve(static_cast<std::size_t>(n > 0 ? n : 0) + level.size() + text.size() + 5);
    out.append(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
    out.append(" [").append(level).append("] ").append(text).append("\n");
    return out;
}

void line(std::string_view level, std::string_view text) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) now = timespec{};
    std::tm local{};
    time_t seconds = now.tv_sec;
    if (!::localtime_r(&seconds, &local)) local = std::tm{};
    std::string out = format_line(level, text, local, now.tv_nsec);

    // The process's standard-error lock (stdio's own, so a stray fprintf to stderr cannot cut
    // into a line either): lines of different threads never interleave.
    ::flockfile(stderr);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // disk full, file gone: the line is lost and the shell goes on
        }
    }
    ::funlockfile(stderr);
}

}  // namespace varnex::log
