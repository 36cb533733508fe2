#pragma once
// The handlers between the platform's notifications and the shell: window events (close button,
// file drags), run events (the exit steps) and second launches.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace varnex {

// The application handle for a handler that is registered before the application exists (the
// window-event handler receives only the window). Weak: the backend owns the handler.
class LateApp {
public:
    void set(const platform::App& app);
    std::optional<platform::App> get() const;

private:
    struct Slot {
        std::mutex mutex;
        std::weak_ptr<platform::Backend> backend;
    };
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

// Close requested: kept open, and the close handshake decides. Drags: handed to the drop
// delivery when the window "main" exists. Everything else is ignored.
platform::WindowEventHandler window_event_handler(LateApp app);

// Acts on Exit only: stops the engine, releases the single-instance guard, then installs a
// staged update. Main thread.
void on_run_event(platform::App app, platform::RunEvent event);

// Brings the window "main" forward (un-minimize, then focus). Any thread.
void show_running(platform::App app);

// A second launch's arguments and working folder are ignored.
void on_second_launch(platform::App app, std::vector<std::string> args, std::string working_folder);

}  // namespace varnex
