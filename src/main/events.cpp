/*
 * Routes platform notifications to the parts of the shell that act on them. A close request is
 * vetoed and passed to the close handshake, and other window events go to the drop delivery if it
 * has something to tell. At exit the engine is taken out of the shared state and stopped before
 * the remaining exit steps run. A second launch just brings the existing window forward.
 */
#include "src/main/events.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "src/engine/engine.hpp"
#include "src/log/log.hpp"
#include "src/main/close.hpp"
#include "src/page/drops.hpp"
#include "src/page/window_label.hpp"
#include "src/updates/updates.hpp"

namespace varnex {

void on_window_event(platform::App app, platform::Window, platform::WindowEvent& event) {
    if (auto* close = std::get_if<platform::CloseRequested>(&event)) {
        // The window stays; the close handshake decides whether and when it goes.
        close->prevent = true;
        request_close(app);
        return;
    }
    auto told = drops::told_for(event);
    if (!told) return;
    if (auto main = app.window(page::window_label)) drops::tell_drop(app, *main, std::move(*told));
}

void on_run_event(platform::App app, platform::RunEvent event) {
    if (event != platform::RunEvent::Exit) return;
    if (auto engine = app.state<engine::Engine>()) {
        std::optional<engine::Running> running;
        {
            // The engine is swapped out under the lock but stopped after it is released, because
            // stopping can wait through a grace period of two seconds. Whoever takes the lock next
            // finds running empty.
            std::lock_guard lock(engine->mutex);
            running.swap(engine->running);
        }
        if (running) engine::stop_engine(std::move(*running));
    }
    app.release_single_instance();
    updates::at_exit(app);
}

void show_running(platform::App app) {
    auto window = app.window(page::window_label);
    if (!window) return;
    if (auto shown = window->unminimize(); !shown) {
        log::line("error",
                  "[Window] could not bring the window to the front: " + shown.error().message);
        // Focus is not tried after a failed un-minimize, so one attempt logs at most one error.
        return;
    }
    if (auto focused = window->focus(); !focused)
        log::line("error",
                  "[Window] could not bring the window to the front: " + focused.error().message);
}

void on_second_launch(platform::App app, std::vector<std::string>, std::string) {
    show_running(app);
}

}  // namespace varnex
