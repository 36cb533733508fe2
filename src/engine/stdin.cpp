#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "src/engine/engine.hpp"

namespace varnex::engine {

namespace {

// How long close() lets a line in progress finish before it cuts the writer short.
constexpr auto line_grace = std::chrono::milliseconds(250);

}  // namespace

StdinHandle::StdinHandle(int fd) : fd_(fd), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Non-blocking underneath, so a writer facing a full pipe waits in poll(), where the stop
    // (or a deadline) can release it, instead of in write(), where nothing could.
    if (fd_ >= 0) {
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

StdinHandle::~StdinHandle() {
    if (fd_ >= 0) ::close(fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void StdinHandle::tell(std::string_view text,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    iovec pieces[2] = {{const_cast<char*>(text.data()), text.size()},
                       {const_cast<char*>("\n"), 1}};
    iovec* next = pieces;
    int count = 2;
    while (count > 0) {
        ssize_t n = ::writev(fd_, next, count);
        if (n >= 0) {
            auto written = static_cast<std::size_t>(n);
            while (count > 0 && written >= next->iov_len) {
                written -= next->iov_len;
                ++next;
                --count;
            }
            if (count > 0) {
                next->iov_base = static_cast<char*>(next->iov_base) + written;
                next->iov_len -= written;
            }
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return;  // typically EPIPE: the engine has gone; discarded
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd waits[2] = {{fd_, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(waits, 2, timeout) < 0 && errno != EINTR) return;
        if (waits[1].revents & POLLIN) return;  // the stop is closing the input
    }
}

void StdinHandle::close() {
    std::unique_lock lock(mutex_, std::defer_lock);
    // Polled try_lock rather than a timed mutex: the thread sanitizer models only this one.
    auto give_up = std::chrono::steady_clock::now() + line_grace;
    while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!lock.owns_lock()) {
        // A writer is stuck on a pipe the engine does not read: wake it, it gives up its line.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
        lock.lock();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void tell_engine(StdinHandle& handle, std::string_view text) { handle.tell(text); }

}  // namespace varnex::engine
