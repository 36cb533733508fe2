#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "src/main/engine.hpp"

namespace varnex::engine {

namespace {

constexpr auto grace_period = std::chrono::seconds(2);
// Short: every close waits here for an engine that exits within milliseconds, and a coarse poll
// added its whole interval (and more) to the time the application takes to end.
constexpr auto poll_interval = std::chrono::milliseconds(2);

}  // namespace

Stopped stop_engine_reporting(Running running) {
    // End of input is the engine's request to shut down.
    if (running.stdin_handle) running.stdin_handle->close();
    running.stdin_handle.reset();
    pid_t child = std::exchange(running.child, -1);
    if (child <= 0) return Stopped::by_itself;

    auto deadline = std::chrono::steady_clock::now() + grace_period;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        int status = 0;
        pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child) return Stopped::by_itself;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;  // not ours to wait for any more: kill and reap anyway, failures ignored
        std::this_thread::sleep_for(poll_interval);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return Stopped::killed;
}

void stop_engine(Running running) { (void)stop_engine_reporting(std::move(running)); }

}  // namespace varnex::engine
