// The stop: end of input, a 2 s grace, then a kill. The grace is the engine's own: once the
// engine has ended, whatever it left in its process group or holding its pipes is killed at
// once, since nothing is left to shut it down in order and waiting would only delay the quit.
// The engine is reaped last: until then its pid, which is its group's id, cannot be reused, so
// the group kill can only reach the engine's own.
#include <set>
#include <thread>

#include "src/engine/engine.hpp"

namespace varnex::engine {

namespace processes = platform::processes;

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(20);
// How long killed leftovers are watched until they are gone. A process stuck in the kernel
// does not die of a kill at once; the stop does not wait for it beyond this.
constexpr auto kill_watch = std::chrono::seconds(1);

// Kills `left` and watches until none is left; gives how many distinct ones it killed.
int kill_leftovers(std::vector<processes::Pid> left, std::optional<processes::Pid> group,
                   const EnginePipes& pipes, processes::Pid engine, std::uint64_t since) {
    std::set<processes::Pid> killed;
    auto give_up = std::chrono::steady_clock::now() + kill_watch;
    for (;;) {
        if (left.empty()) break;
        for (processes::Pid pid : left) {
            processes::kill(pid);
            killed.insert(pid);
        }
        // Also whatever forked in the group between the scan and the kills.
        if (group) processes::kill_group(*group);
        if (std::chrono::steady_clock::now() >= give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        left = processes::leftovers(group, pipes, engine, since);
    }
    return static_cast<int>(killed.size());
}

}  // namespace

StopReport stop_engine_reporting(Running running) {
    StopReport report;
    processes::Pid child = std::exchange(running.child, -1);
    // End of input is the engine's request to shut down.
    if (running.stdin_handle) running.stdin_handle->close();
    running.stdin_handle.reset();
    if (child <= 0) return report;

    auto deadline = std::chrono::steady_clock::now() + stop_grace;
    auto state = processes::wait_exit(child, deadline, poll_interval);
    // Not ours any more (reaped elsewhere): its pid may be another process's now, so neither it
    // nor its group is signalled; only the pipe holders are still known for sure.
    const bool ours = state != processes::ChildState::not_ours;
    const std::optional<processes::Pid> group =
        ours ? std::optional<processes::Pid>(child) : std::nullopt;
    // Unknown (not ours any more): every process is looked into.
    const std::uint64_t since = ours ? processes::start_time(child).value_or(0) : 0;

    if (state != processes::ChildState::exited) {
        report.how = Stopped::killed;
        if (ours) processes::kill(child);
    }
    auto left = processes::leftovers(group, running.pipes, child, since);
    report.leftovers_killed = kill_leftovers(std::move(left), group, running.pipes, child, since);
    if (ours) report.exit = processes::reap(child);
    return report;
}

void stop_engine(Running running) { (void)stop_engine_reporting(std::move(running)); }

}  // namespace varnex::engine
