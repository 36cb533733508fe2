// The stop: end of input, a 2 s grace, then SIGKILL, for the engine and for whatever it left in
// its process group or holding its pipes. The engine is reaped last: until then its pid, which
// is its group's id, cannot be reused, so the group kill can only reach the engine's own.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>

#include "src/engine/engine.hpp"
#include "src/engine/leftovers.hpp"

namespace varnex::engine {

namespace {

constexpr auto grace_period = std::chrono::seconds(2);
constexpr auto poll_interval = std::chrono::milliseconds(20);
// How long killed leftovers are watched until they are gone. A process stuck in the kernel
// does not die of SIGKILL at once; the stop does not wait for it beyond this.
constexpr auto kill_watch = std::chrono::seconds(1);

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

enum class ChildState { running, exited, not_ours };

// Without reaping it (WNOWAIT): the zombie keeps the pid, and the group id, taken.
ChildState child_state(pid_t child) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == child ? ChildState::exited : ChildState::running;
        if (errno != EINTR) return ChildState::not_ours;
    }
}

// Kills `left` and watches until none is left; gives how many distinct ones it killed.
int kill_leftovers(std::vector<pid_t> left, std::optional<pid_t> group, const EnginePipes& pipes,
                   pid_t engine, unsigned long long since) {
    std::set<pid_t> killed;
    auto give_up = std::chrono::steady_clock::now() + kill_watch;
    for (;;) {
        if (left.empty()) break;
        for (pid_t pid : left) {
            ::kill(pid, SIGKILL);
            killed.insert(pid);
        }
        // Also whatever forked in the group between the scan and the kills.
        if (group) ::kill(-*group, SIGKILL);
        if (std::chrono::steady_clock::now() >= give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        left = engine_leftovers(group, pipes, engine, since);
    }
    return static_cast<int>(killed.size());
}

}  // namespace

StopReport stop_engine_reporting(Running running) {
    StopReport report;
    pid_t child = std::exchange(running.child, -1);
    // End of input is the engine's request to shut down.
    if (running.stdin_handle) running.stdin_handle->close();
    running.stdin_handle.reset();
    if (child <= 0) return report;

    auto deadline = std::chrono::steady_clock::now() + grace_period;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ChildState state;
    for (;;) {
        state = child_state(child);
        if (state != ChildState::running) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        wait_one_interval(pidfd);
    }
    // Not ours any more (reaped elsewhere): its pid may be another process's now, so neither it
    // nor its group is signalled; only the pipe holders are still known for sure.
    const bool ours = state != ChildState::not_ours;
    const std::optional<pid_t> group = ours ? std::optional<pid_t>(child) : std::nullopt;
    // Unknown (not ours any more): every process is looked into.
    const unsigned long long since = ours ? start_time(child).value_or(0) : 0;

    std::vector<pid_t> left;
    if (state == ChildState::exited) {
        // What it left behind gets the rest of the same grace to end by itself. The first scan
        // is normally the only one: an engine that ends at end of input leaves nothing.
        left = engine_leftovers(group, running.pipes, child, since);
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(poll_interval);
            left = engine_leftovers(group, running.pipes, child, since);
        }
    } else {
        report.how = Stopped::killed;
        if (ours) ::kill(child, SIGKILL);
        left = engine_leftovers(group, running.pipes, child, since);
    }
    report.leftovers_killed = kill_leftovers(std::move(left), group, running.pipes, child, since);
    if (ours) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got == child) report.wait_status = status;
    }
    if (pidfd >= 0) ::close(pidfd);
    return report;
}

void stop_engine(Running running) { (void)stop_engine_reporting(std::move(running)); }

}  // namespace varnex::engine
