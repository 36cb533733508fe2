#include "src/main/events.hpp"

#include <type_traits>
#include <utility>

#include "src/log/log.hpp"
#include "src/main/engine.hpp"

#ifdef VARNEX_HAVE_CLOSE
#include "src/main/close.hpp"
#endif
#ifdef VARNEX_HAVE_DROPS
#include "src/main/drops.hpp"
#endif
#ifdef VARNEX_HAVE_UPDATES
#include "src/updates/updates.hpp"
#endif

namespace varnex {

void LateApp::set(const platform::App& app) {
    std::lock_guard lock(slot_->mutex);
    slot_->backend = app.backend();
}

std::optional<platform::App> LateApp::get() const {
    std::lock_guard lock(slot_->mutex);
    if (auto backend = slot_->backend.lock()) return platform::App(std::move(backend));
    return std::nullopt;
}

platform::WindowEventHandler window_event_handler(LateApp late) {
    return [late](platform::Window, platform::WindowEvent& event) {
        auto app = late.get();
        if (!app) return;
        std::visit(
            [&](auto& happened) {
                using Kind = std::decay_t<decltype(happened)>;
                if constexpr (std::is_same_v<Kind, platform::CloseRequested>) {
#ifdef VARNEX_HAVE_CLOSE
                    happened.prevent = true;
                    request_close(*app);
#else
                    // Temporary: without the close handshake the window closes at once.
                    (void)happened;
#endif
                } else {
#ifdef VARNEX_HAVE_DROPS
                    tell_drop_event(*app, happened);
#else
                    (void)happened;
#endif
                }
            },
            event);
    };
}

void on_run_event(platform::App app, platform::RunEvent event) {
    if (event != platform::RunEvent::Exit) return;
    if (auto engine = app.state<engine::Engine>()) {
        std::optional<engine::Running> running;
        {
            std::lock_guard lock(engine->mutex);
            running.swap(engine->running);
        }
        if (running) engine::stop_engine(std::move(*running));
    }
    app.release_single_instance();
#ifdef VARNEX_HAVE_UPDATES
    updates::at_exit(app);
#endif
}

void show_running(platform::App app) {
    auto window = app.window("main");
    if (!window) return;
    if (auto shown = window->unminimize(); !shown) {
        log::line("error", "[Window] could not bring the window to the front: " + shown.error().message);
        return;
    }
    if (auto focused = window->focus(); !focused)
        log::line("error", "[Window] could not bring the window to the front: " + focused.error().message);
}

void on_second_launch(platform::App app, std::vector<std::string>, std::string) { show_running(app); }

}  // namespace varnex
