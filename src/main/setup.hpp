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
// consumed by whichever step launches.

#include <memory>

#include "platform/app.hpp"
#include "src/engine/engine.hpp"

namespace varnex {

class Startup {
public:
    explicit Startup(engine::PreparedCommand command);

    platform::EarlyHook early_hook() const;
    platform::SetupHook setup_hook() const;
    // The application could not be built after the early step: stops the engine it launched.
    void abandon() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The setup hook alone: it launches the engine itself.
platform::SetupHook setup_hook(engine::PreparedCommand command);

}  // namespace varnex
