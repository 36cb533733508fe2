#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "src/main/engine.hpp"

namespace varnex::engine {

namespace {

constexpr auto grace_period = std::chrono::seconds(2);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// Waits one poll interval, or less when the child exits meanwhile: a pidfd becomes readable at
// the child's exit, so a cooperative engine is noticed at once rather than at the next tick.
// Without pidfds (old kernels) it is a plain sleep.
void wait_one_interval(int pidfd) {
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(poll_interval.count())) >= 0) return;
    }
    std::this_thread::sleep_for(poll_interval);
}

}  // namespace

Stopped stop_engine_reporting(Running running) {
    // End of input is the engine's request to shut down.
    if (running.stdin_handle) running.stdin_handle->close();
    running.stdin_handle.reset();
    pid_t child = std::exchange(running.child, -1);
    if (child <= 0) return Stopped::by_itself;

    auto deadline = std::chrono::steady_clock::now() + grace_period;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    Stopped outcome = Stopped::killed;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        int status = 0;
        pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child) {
            outcome = Stopped::by_itself;
            break;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;  // not ours to wait for any more: kill and reap anyway, failures ignored
        wait_one_interval(pidfd);
    }
    if (outcome == Stopped::killed) {
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return outcome;
}

void stop_engine(Running running) { (void)stop_engine_reporting(std::move(running)); }

}  // namespace varnex::engine
