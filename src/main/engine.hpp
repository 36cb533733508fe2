#pragma once
// The engine host: find the engine, start it with pipes, wait for the page address while
// answering "key?", read its output for the rest of the run, and stop it.
//
// The engine's standard output is read through one 8192-byte buffered reader, owned first by the
// readiness wait and then by the reader thread, so bytes that arrive with the address line are
// neither lost nor read twice. Every line to the engine is written under the stdin handle's
// mutex, which the stop also takes to close the pipe: a line is written whole or not at all.
//
// Hazards the host guards against, beyond the line protocol:
// - an engine that floods its output: only a bounded prefix of any line is kept, the rest is
//   read and discarded, so the shell's memory stays flat whatever the engine writes;
// - an engine that never reads its input: the input pipe is non-blocking underneath, a writer
//   stuck on a full pipe is woken by the stop, and the readiness wait's writes share its bound;
// - an engine that writes a stray undecodable byte: the reader stops answering but keeps
//   draining, so the engine is never killed by a broken pipe later;
// - an engine that says nothing: the readiness wait is bounded (60 s unless told otherwise).

#include <sys/types.h>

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

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace varnex::engine {

// What to run: program (a path, or a bare name looked up on PATH), its arguments (without the
// program name) and the variables added to the inherited environment (a later entry of the same
// name wins).
struct PreparedCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

// The write end of the engine's standard input, absent once the stop has closed it.
class StdinHandle {
public:
    // Takes ownership of fd and makes it non-blocking (the engine's read end is unaffected).
    explicit StdinHandle(int fd);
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
    int fd_;
    int wake_fd_;  // eventfd: made readable by close() to release a writer stuck on a full pipe
};

// A started engine. Move-only; the stop takes it by value.
struct Running {
    pid_t child = -1;
    std::shared_ptr<StdinHandle> stdin_handle;

    Running() = default;
    Running(pid_t pid, std::shared_ptr<StdinHandle> handle)
        : child(pid), stdin_handle(std::move(handle)) {}
    Running(Running&& other) noexcept
        : child(std::exchange(other.child, -1)), stdin_handle(std::move(other.stdin_handle)) {}
    Running& operator=(Running&& other) noexcept {
        child = std::exchange(other.child, -1);
        stdin_handle = std::move(other.stdin_handle);
        return *this;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// The managed record of the started engine, registered once it is ready.
struct Engine {
    std::mutex mutex;
    std::optional<Running> running;
};

// Gives one reply line for an engine output line, or nothing. Called on the thread that read
// the line: the launcher's before readiness, the reader thread's afterwards.
using LineAnswerer = std::function<std::optional<std::string>(std::string_view line)>;

struct Started {
    Running running;
    url::Url page;
};

inline constexpr std::chrono::milliseconds default_ready_within = std::chrono::seconds(60);

inline constexpr std::string_view not_ready_text = "Its engine stopped before it was ready.";
inline constexpr std::string_view not_started_text = "Its engine could not be started: ";

// The `varnex-engine` regular file beside the executable (symbolic links followed), if any.
std::optional<std::filesystem::path> bundled_engine(const std::filesystem::path& executable);

// Ignores SIGPIPE process-wide, so a write to an engine that has gone can never end the shell.
// start_engine calls it; calling it again does nothing.
void ignore_sigpipe();

// Launches the command and blocks until the engine prints its page address, answering other
// lines through `answer` meanwhile. The error's message is the failure text for the start-failure
// dialog: "Its engine could not be started: {description} (os error {number})", or
// "Its engine stopped before it was ready." (also when nothing useful came within ready_within).
// On success the reader thread owns the engine's output and `answer` for the rest of the run.
platform::Result<Started> start_engine(PreparedCommand command, LineAnswerer answer,
                                       std::chrono::milliseconds ready_within =
                                           default_ready_within);

// Writes text and "\n" to the engine under the handle's mutex; nothing once the input is closed.
void tell_engine(StdinHandle& handle, std::string_view text);

// Closes the engine's input, waits up to 2 s (polling every 20 ms), then kills and reaps it.
void stop_engine(Running running);

// stop_engine, telling how the engine ended (for tests and diagnostics).
enum class Stopped { by_itself, killed };
Stopped stop_engine_reporting(Running running);

}  // namespace varnex::engine
