#pragma once
// What the core needs from the operating system to host a child process: spawn it in its own
// process group with pipes on its standard input and output, write to it by a deadline, read
// from it by a deadline, wait for its exit within a grace, kill it and its group, and find what
// it left behind. Also the running executable's own path and the environment at start-up.
//
// The Linux bodies are in platform/linux/processes_*.cpp; platform/unsupported/processes.cpp
// answers "not supported" to everything, the start of a backend that has none yet.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::processes {

// A process id. A spawned child leads its own process group, whose id is the same number.
using Pid = int;
using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // absent: no bound

// The write end of a child's standard input, non-blocking underneath: a write that faces a full
// pipe waits where wake() or the deadline can release it.
class Input {
public:
    virtual ~Input() = default;
    enum class Wrote { all, failed, timed_out, woken };
    // Writes the pieces in order, all of them unless it fails (the reader has gone, typically),
    // the deadline passes or wake() is called.
    virtual Wrote write(std::span<const std::string_view> pieces, Deadline deadline) = 0;
    // Releases a write waiting on a full pipe, now and from then on. Any thread.
    virtual void wake() = 0;
    // End of input. Not while a write runs.
    virtual void close() = 0;
};

// The read end of a child's standard output.
class Output {
public:
    virtual ~Output() = default;
    enum class Status { data, end, failed, timed_out };
    struct Read {
        Status status = Status::end;
        std::size_t size = 0;  // bytes read into the buffer, with `data`
    };
    // Waits for bytes until the deadline and reads at most `into.size()` of them. Bytes already
    // waiting are read even when the deadline has passed: `timed_out` means none came in time.
    virtual Read read(std::span<char> into, Deadline deadline) = 0;
};

// A pipe whose two ends this process holds.
struct Pipe {
    std::unique_ptr<Input> input;
    std::unique_ptr<Output> output;
};
Result<Pipe> make_pipe();

// What identifies a child's two pipes system-wide (inodes on Linux), so the processes that hold
// them can be found.
struct PipeIds {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
};

struct Command {
    std::string program;                              // a path, or a bare name looked up on PATH
    std::vector<std::string> args;                    // without the program name
    std::vector<std::string> environment;             // the child's whole environment, "NAME=value"
    std::optional<std::filesystem::path> folder;      // absent: this process's working folder
    std::optional<std::filesystem::path> error_file;  // appended to; absent: standard error
};

struct Child {
    Pid pid = -1;
    std::unique_ptr<Input> input;
    std::unique_ptr<Output> output;
    PipeIds pipes;
};

// Spawns `command` in a process group of its own, with no other descriptor of this process and
// default signal handling. A failed exec (no such program, not executable) is the spawn's error:
// "{description} (os error {number})", with `code` the number.
Result<Child> spawn(const Command& command);

enum class ChildState { running, exited, not_ours };
// Without reaping it: an exited child keeps its pid, and its group's id, taken until reap().
ChildState state(Pid child);
// Waits until the child has exited or the deadline has passed, looking every `interval` and at
// once when it exits, where the system tells.
ChildState wait_exit(Pid child, std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds interval);

struct ExitStatus {
    enum class How { exited, signalled, other };
    How how = How::other;
    int number = 0;  // the exit status, or the signal
};
// Waits for the child to end and reaps it; absent when it was not ours to reap.
std::optional<ExitStatus> reap(Pid child);
// "TERM" for the signal that ends a process by request, and so on; absent when unknown.
std::optional<std::string> signal_abbreviation(int number);

// Kills at once, without a chance to clean up.
void kill(Pid process);
void kill_group(Pid group);

// Living processes other than this one and `child`: those in `group` (when given) and those
// started at or after `since` (start_time's unit) holding either pipe. Processes of other users
// cannot be looked into and are not found.
std::vector<Pid> leftovers(std::optional<Pid> group, const PipeIds& pipes, Pid child,
                           std::uint64_t since);
// When the process started, in the system's own unit; readable while it is unreaped.
std::optional<std::uint64_t> start_time(Pid process);

// A write to a pipe whose reader has gone fails instead of ending this process. Once is enough.
void ignore_broken_pipes();

// This process's environment as it is now, "NAME=value".
std::vector<std::string> environment();

// The running program's file, links resolved; absent when the system does not say.
std::optional<std::filesystem::path> running_executable();

// Runs `task` on a thread of its own with a stack of `stack_bytes` and waits for it to end; false
// (the task not run) when no such thread can be made.
bool run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& task);

}  // namespace platform::processes
