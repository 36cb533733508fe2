#pragma once
// The handlers between the platform's notifications and the shell: window events (close button,
// file drags), run events (the exit steps) and second launches.

#include <string>
#include <vector>

#include "platform/app.hpp"

namespace varnex {

// Close requested: kept open, and the close handshake decides. Drags: handed to the drop
// delivery when the window "main" exists. Everything else is ignored. Main thread.
void on_window_event(platform::App app, platform::Window window, platform::WindowEvent& event);

// Acts on Exit only: stops the engine, releases the single-instance guard, then installs a
// staged update. Main thread.
void on_run_event(platform::App app, platform::RunEvent event);

// Brings the window "main" forward (un-minimize, then focus). Any thread.
void show_running(platform::App app);

// A second launch's arguments and working folder are ignored.
void on_second_launch(platform::App app, std::vector<std::string> args, std::string working_folder);

}  // namespace varnex
