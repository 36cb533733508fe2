#pragma once
// Starting the engine: the launch, then the wait for its page address, which runs on the engine's
// output thread so that the caller's thread (the main thread, with its event loop) stays free.
//
//   launch_engine   spawns the engine in its own process group with its two pipes; quick, and
//                   done on the caller's thread, so the log exists before the engine writes.
//   watch_engine    starts the output thread: it answers "key?" until the address comes, hands
//                   the outcome to its callback, and then either goes on as the reader thread
//                   (an address) or drains the output until it ends (anything else).
//   start_engine    both, blocking until the outcome is known, and the stop after a failure.
//
// The wait ends with the address, the end of output, a line outside the contract, or the bound:
// nothing useful within `ready_within`. The bound is the engine's time: it stands still while a
// "key?" is being answered, since the keychain may be waiting for the user meanwhile. Output
// that is already in the pipe when the bound runs out is still read before the wait gives up.
// After `quiet_after` without a byte from the engine (time spent answering not counted), one log
// line says that the shell still waits and that the engine must flush its output.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/result.hpp"
#include "platform/url/url.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/reader.hpp"

namespace varnex::engine {

// Why the engine did not start: `message` is the dialog's text, `details` what the log adds for
// the person who has to fix it (which engine, what it wrote, how it ended).
struct StartFailure {
    std::string message;
    std::string details;
};

struct Launched {
    Running running;
    std::unique_ptr<OutputReader> output;
};

struct Started {
    Running running;
    platform::url::Url page;
};

// How long an engine has to print its address, by default.
inline constexpr std::chrono::seconds ready_bound{60};

struct Bounds {
    std::chrono::milliseconds ready_within = ready_bound;
    std::chrono::milliseconds quiet_after = std::chrono::seconds(10);
};

// The wait ended without an address; `reason` says what the engine did, for the log.
struct NotReady {
    std::string reason;
};
using Readiness = std::variant<platform::url::Url, NotReady>;

// Spawns the command with a pipe on each of standard input and output, standard error inherited.
// Failure: "Its engine could not be started: {description} (os error {number})".
platform::Result<Launched, StartFailure> launch_engine(PreparedCommand command);

// Starts the engine's output thread (above). `ready` runs once, on that thread; after an address
// the thread keeps `answer` and its share of `input` for the rest of the run. On anything else
// the engine is still running: the caller stops it.
void watch_engine(std::unique_ptr<OutputReader> output, std::shared_ptr<StdinHandle> input,
                  LineAnswerer answer, Bounds bounds, std::function<void(Readiness)> ready);

// What the log says after a failed wait and its stop, for the engine run by `command_words`.
std::string describe_not_ready(const std::string& command_words, const NotReady& why,
                               const StopReport& stop);

// The program and, for a script engine, the script: the command's words before "app". The
// shell's own arguments stay out of the log.
std::string command_words(const PreparedCommand& command);

// Launches, waits, and after a failed wait stops the engine. Blocks until one is known.
platform::Result<Started, StartFailure> start_engine(PreparedCommand command, LineAnswerer answer,
                                                     Bounds bounds = {});

}  // namespace varnex::engine
