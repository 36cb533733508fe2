#pragma once
// The shell's start-up over the prepared engine command, in two steps on the main thread:
//
//   early   as soon as this copy is known to be the one that runs, before the toolkit loads:
//           starts the log (packaged runs) and launches the engine, which then starts beside the
//           toolkit. It starts no thread: the engine's output waits in its pipe.
//   setup   the setup hook, once the loop is first ready and before any window exists: starts
//           the engine's output thread, which waits for the address, and the setup goes on from
//           a task posted to the main thread. A launch failure of the early step is shown here.
//
// A setup hook that runs without an early step launches the engine itself. The command is
// consumed by whichever step launches. A log started by the early step rotates only once the
// application is built (app_built); a start that fails gives its lines back (abandon).

#include <memory>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "src/engine/engine.hpp"

namespace varnex {

class Startup {
public:
    // `packaged`: the run's mode, decided once in main (log and single instance).
    Startup(engine::PreparedCommand command, bool packaged);

    platform::EarlyHook early_hook() const;
    platform::SetupHook setup_hook() const;
    // The run's first log line (what runs, and how), written as soon as the log has started.
    void first_line(std::string text) const;
    // The application was built: a log the early step started rotates now.
    void app_built() const;
    // The application could not be built after the early step: stops the engine it launched
    // (its input first, so it ends as asked), writes `message` into the log and gives that log
    // back to app.log; standard error is the process's own again.
    void abandon(std::string_view message) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The setup hook alone: it launches the engine itself.
platform::SetupHook setup_hook(engine::PreparedCommand command, bool packaged = false);

}  // namespace varnex
