#pragma once
// The setup hook: runs once on the main thread when the loop is first ready, before any window
// exists. It owns the prepared engine command and consumes it when it launches the engine.

#include "platform/platform.hpp"
#include "src/main/engine.hpp"

namespace varnex {

platform::SetupHook setup_hook(engine::PreparedCommand command);

}  // namespace varnex
