#pragma once
// The engine host's records: the prepared command, the engine's standard input, the started
// engine and its stop. Starting it and waiting for its address is start.hpp.
//
// Every line to the engine is written under the stdin handle's mutex, which the stop also takes
// to close the pipe: a line is written whole or not at all.
//
// Hazards the host guards against, beyond the line protocol:
// - an engine that floods its output: only a bounded prefix of any line is kept, the rest is
//   read and discarded, so the shell's memory stays flat whatever the engine writes;
// - an engine that never reads its input: the input pipe is non-blocking underneath, a writer
//   stuck on a full pipe is woken by the stop, and the readiness wait's writes share its bound;
// - an engine that writes a stray undecodable byte: the reader stops answering but keeps
//   draining, so the engine is never killed by a broken pipe later;
// - an engine that leaves helpers behind (a wrapper that does not exec, a child that detaches
//   with the pipes): the engine leads its own process group, and the stop ends everything left
//   in that group or still holding the engine's pipes as soon as the engine itself has ended,
//   or once the grace is over.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/processes.hpp"

namespace varnex::engine {

// What to run: program (a path, or a bare name looked up on PATH), its arguments (without the
// program name) and the variables added to the inherited environment (a later entry of the same
// name wins).
struct PreparedCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    // The environment the engine inherits, "NAME=value" entries: the shell's own as `main` found
    // it, before the desktop backend added variables for its web view. Absent: this process's
    // environment at the launch.
    std::optional<std::vector<std::string>> inherited;
    // A packaged run's engine: the remote inspector's variables stay out of its environment too.
    bool packaged = false;
};

// This process's environment as it is now. `main` takes it before anything can change it.
std::vector<std::string> environment_snapshot();

// The write end of the engine's standard input, absent once the stop has closed it.
class StdinHandle {
public:
    explicit StdinHandle(std::unique_ptr<platform::processes::Input> input);
    ~StdinHandle();
    StdinHandle(const StdinHandle&) = delete;
    StdinHandle& operator=(const StdinHandle&) = delete;

    // Writes text and "\n" while holding the mutex; write errors are discarded. Waits while the
    // pipe is full, until the line is out, the stop wakes it, or the deadline (if any) passes.
    void tell(std::string_view text,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Closes the pipe under the mutex; later tells write nothing. A writer that has not finished
    // its line within a moment (the engine does not read) is cut short first.
    void close();

private:
    std::mutex mutex_;
    // Kept until the handle goes, so the stop can wake a writer whatever else runs.
    const std::unique_ptr<platform::processes::Input> input_;
    bool closed_;  // under the mutex
};

// The engine's two pipes by inode: how the stop finds processes that still hold them after the
// shell has closed its own ends.
using EnginePipes = platform::processes::PipeIds;

// A started engine. Move-only; the stop takes it by value.
struct Running {
    platform::processes::Pid child = -1;  // also the id of the engine's own process group
    std::shared_ptr<StdinHandle> stdin_handle;
    EnginePipes pipes;

    Running() = default;
    Running(platform::processes::Pid pid, std::shared_ptr<StdinHandle> handle,
            EnginePipes engine_pipes = {})
        : child(pid), stdin_handle(std::move(handle)), pipes(engine_pipes) {}
    Running(Running&& other) noexcept
        : child(std::exchange(other.child, -1)), stdin_handle(std::move(other.stdin_handle)),
          pipes(other.pipes) {}
    Running& operator=(Running&& other) noexcept {
        child = std::exchange(other.child, -1);
        stdin_handle = std::move(other.stdin_handle);
        pipes = other.pipes;
        return *this;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// The managed record of the started engine, registered as soon as it is launched. Whoever takes
// the Running out stops it: the exit steps, or the failed readiness wait.
struct Engine {
    std::mutex mutex;
    std::optional<Running> running;
};

// Gives one reply line for an engine output line, or nothing. Called on the engine's output
// thread, which waits for the address and then reads for the rest of the run.
using LineAnswerer = std::function<std::optional<std::string>(std::string_view line)>;

// The one request an engine makes, before its address and after.
inline constexpr std::string_view key_request = "key?";

inline constexpr std::string_view not_ready_text = "Its engine stopped before it was ready.";
inline constexpr std::string_view not_started_text = "Its engine could not be started: ";

// The `varnex-engine` regular file beside the executable (symbolic links followed), if any.
std::optional<std::filesystem::path> bundled_engine(const std::filesystem::path& executable);

// Ignores SIGPIPE process-wide, so a write to an engine that has gone can never end the shell.
// The launch calls it; calling it again does nothing.
void ignore_sigpipe();

// Writes text and "\n" to the engine under the handle's mutex; nothing once the input is closed.
void tell_engine(StdinHandle& handle, std::string_view text);

// How long the engine has to end by itself once its input is closed.
inline constexpr std::chrono::seconds stop_grace{2};

// Closes the engine's input and waits up to `stop_grace` (polling every 20 ms) for the engine to
// end by itself, killing it after that; then kills, at once, whatever it left in its process
// group or holding its pipes, and reaps the engine.
void stop_engine(Running running);

// How the stop went, for the start-failure log and for tests.
enum class Stopped { by_itself, killed };
struct StopReport {
    Stopped how = Stopped::by_itself;                     // the engine process itself
    std::optional<platform::processes::ExitStatus> exit;  // absent when it was not ours to reap
    int leftovers_killed = 0;  // other processes killed: in its group, or on its pipes
};
StopReport stop_engine_reporting(Running running);

}  // namespace varnex::engine
