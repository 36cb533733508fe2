#include "src/main/close.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/main/not_responding.hpp"
#include "src/main/quit_hook.hpp"
#include "src/page/page_events.hpp"
#include "src/page/window_label.hpp"
#include "src/updates/updates.hpp"

namespace varnex {

namespace {

// Main thread, when the close event's script completes: "false" means a listener cancelled the
// event and the page has taken charge of request `serial`.
void page_result(platform::App app, std::uint64_t serial, const std::optional<std::string>& value) {
    if (value && *value == "false") {
        // pending is not consulted: a late "false" for an answered request only sets heard,
        // which the next request clears.
        if (auto guard = closing(app); guard && guard->serial == serial) guard->heard = true;
        return;
    }
    unheard(app, serial);
}

// Tells the platform, on the main thread, whether a request still waits for the page. Posted
// after every change of `pending`, from whichever thread made it; each task reads `pending` when
// it runs, so the last task tells the truth whatever order the changes were posted in.
void tell_waiting(const platform::App& app) {
    std::weak_ptr<platform::Backend> weak = app.backend();
    (void)app.post([weak] {
        auto backend = weak.lock();
        if (!backend) return;
        platform::App now(backend);
        bool waiting = false;
        if (auto guard = closing(now)) waiting = guard->pending;
        now.waiting_for_page(waiting);
    });
}

}  // namespace

platform::Locked<CloseState> closing(platform::App app) {
    auto state = app.state<CloseState>();
    if (!state) return {};
    return platform::lock_record(state->mutex, *state);
}

void request_close(platform::App app) {
    auto window = app.window(page::window_label);
    if (!window) return;
    if (!app.state<CloseState>()) return;

    (void)window->unminimize();
    (void)window->show();
    (void)window->focus();

    std::uint64_t serial = 0;
    std::chrono::milliseconds wait{};
    {
        auto guard = closing(app);
        serial = ++guard->serial;
        guard->pending = true;
        guard->heard = false;
        wait = guard->wait;
    }
    tell_waiting(app);

    // The callback is stored by the window, which the backend owns: a strong handle here would
    // keep the application alive through its own window.
    std::weak_ptr<platform::Backend> weak = app.backend();
    auto accepted = window->eval_with_result(
        page_events::close_request, [weak, serial](std::optional<std::string> value) {
            if (auto backend = weak.lock()) page_result(platform::App(backend), serial, value);
        });
    if (!accepted) {
        unheard(app, serial);
        return;
    }

    // Held weakly like the callback above: the backend keeps the timer until it fires.
    auto waiter = app.post_after(wait, [weak, serial] {
        if (auto backend = weak.lock()) ask_not_responding(platform::App(backend), serial);
    });
    if (!waiter) {
        // No waiter means nobody would act on a hung page: let the close proceed now rather than
        // lose it.
        unheard(app, serial);
        return;
    }
    platform::Timer older = waiter;
    if (auto guard = closing(app); guard && guard->serial == serial && guard->pending)
        older = std::exchange(guard->waiter, waiter);
    (void)older.cancel();  // the previous request's waiter, or this one when already answered
}

void unheard(platform::App app, std::uint64_t serial) {
    bool current = false, pending = false, heard = false;
    {
        auto guard = closing(app);
        if (!guard) return;
        current = guard->serial == serial;
        pending = guard->pending;
        heard = guard->heard;
    }
    if (current && pending && !heard) answered(app, true);
}

void answered(platform::App app, bool allow) {
    bool quitting = false;
    platform::Timer waiter;
    {
        auto guard = closing(app);
        if (!guard || !guard->pending) return;
        guard->pending = false;
        quitting = std::exchange(guard->quitting, false);
        waiter = std::exchange(guard->waiter, {});
    }
    (void)waiter.cancel();
    tell_waiting(app);

    if (!allow) {
        updates::stays_open(app);
        if (quitting) quit_hook::reply(app, false);
        return;
    }
    if (quitting) {
        // The platform terminates; its exit path stops the engine, not this window's close.
        quit_hook::reply(app, true);
        return;
    }
    // destroy, not close: a plain close would come back as a new close request.
    if (auto window = app.window(page::window_label)) (void)window->destroy();
}

}  // namespace varnex
