// A child's exit: looked at without reaping, waited for within a grace, and reaped last. Until
// it is reaped its pid, which is its group's id, cannot be reused, so a group kill before then
// can only reach the child's own.
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/processes.hpp"

namespace platform::processes {
namespace {

// Waits one interval, or less when the child exits meanwhile: a pidfd becomes readable at the
// child's exit, so a cooperative child is noticed at once rather than at the next look. Without
// pidfds (old kernels) it is a plain sleep.
void wait_one_interval(int pidfd, std::chrono::milliseconds interval) {
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(interval.count())) >= 0) return;
    }
    std::this_thread::sleep_for(interval);
}

}  // namespace

ChildState state(Pid child) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == child ? ChildState::exited : ChildState::running;
        if (errno != EINTR) return ChildState::not_ours;
    }
}

ChildState wait_exit(Pid child, std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds interval) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ChildState now;
    for (;;) {
        now = state(child);
        if (now != ChildState::running) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        wait_one_interval(pidfd, interval);
    }
    if (pidfd >= 0) ::close(pidfd);
    return now;
}

std::optional<ExitStatus> reap(Pid child) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {}
    if (got != child) return std::nullopt;
    if (WIFEXITED(status)) return ExitStatus{ExitStatus::How::exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return ExitStatus{ExitStatus::How::signalled, WTERMSIG(status)};
    return ExitStatus{};
}

std::optional<std::string> signal_abbreviation(int number) {
    if (const char* abbreviation = ::sigabbrev_np(number)) return std::string(abbreviation);
    return std::nullopt;
}

void kill(Pid process) { ::kill(process, SIGKILL); }

void kill_group(Pid group) { ::kill(-group, SIGKILL); }

}  // namespace platform::processes
