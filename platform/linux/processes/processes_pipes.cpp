// Pipe ends over descriptors. The input waits in poll() on a full pipe, beside an eventfd that
// wake() makes readable, so a writer stuck on a child that never reads can be released.
#include "platform/linux/processes/processes_pipes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/os_error.hpp"

namespace platform::processes {
namespace {

// Milliseconds left until the deadline, for poll(): -1 without one, 0 or less once it passed.
int poll_timeout(const Deadline& deadline) {
    if (!deadline) return -1;
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), 60'000));
}

class PipeInput final : public Input {
public:
    explicit PipeInput(int fd) : fd_(fd), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ >= 0) {
            int flags = ::fcntl(fd_, F_GETFL);
            if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        }
    }
    ~PipeInput() override {
        close();
        if (wake_fd_ >= 0) ::close(wake_fd_);
    }

    Wrote write(std::span<const std::string_view> pieces, Deadline deadline) override {
        if (fd_ < 0) return Wrote::failed;
        std::vector<iovec> vectors;
        for (auto piece : pieces)
            if (!piece.empty()) vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
        iovec* next = vectors.data();
        int count = static_cast<int>(vectors.size());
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
            if (errno != EAGAIN) return Wrote::failed;  // typically EPIPE: the reader has gone
            int timeout = poll_timeout(deadline);
            if (timeout == 0) return Wrote::timed_out;
            pollfd waits[2] = {{fd_, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
            if (::poll(waits, 2, timeout) < 0 && errno != EINTR) return Wrote::failed;
            if (waits[1].revents & POLLIN) return Wrote::woken;
        }
        return Wrote::all;
    }

    void wake() override {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    int wake_fd_;
};

class PipeOutput final : public Output {
public:
    explicit PipeOutput(int fd) : fd_(fd) {}
    ~PipeOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }

    Read read(std::span<char> into, Deadline deadline) override {
        if (deadline) {
            for (;;) {
                // Past the deadline it still looks once, without waiting: what the child wrote
                // in time is read, even when the reader comes late.
                int timeout = poll_timeout(deadline);
                pollfd p{fd_, POLLIN, 0};
                int ready = ::poll(&p, 1, timeout);
                if (ready < 0 && errno != EINTR) return {Status::failed};
                if (ready > 0) break;
                if (ready == 0 && timeout == 0) return {Status::timed_out};
                // Interrupted, or woke before the deadline: look again.
            }
        }
        for (;;) {
            ssize_t n = ::read(fd_, into.data(), into.size());
            if (n > 0) return {Status::data, static_cast<std::size_t>(n)};
            if (n < 0 && errno == EINTR) continue;
            return {n == 0 ? Status::end : Status::failed};
        }
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Input> input_on(int fd) { return std::make_unique<PipeInput>(fd); }
std::unique_ptr<Output> output_on(int fd) { return std::make_unique<PipeOutput>(fd); }

Result<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return files::numbered_os_fault(errno);
    return Pipe{input_on(ends[1]), output_on(ends[0])};
}

}  // namespace platform::processes
