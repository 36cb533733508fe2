/*
 * Opens the main window on the engine's page. The page's origin first receives its capabilities,
 * then the window is created hidden from the settings and shown. The settings also carry a
 * callback that reports whether the engine process is still running, read from the shared engine
 * state under its mutex.
 */
#include "src/main/main_window.hpp"

#include <mutex>

#include "app-record/record.hpp"
#include "app-record/shell_commands.hpp"
#include "src/engine/engine.hpp"

namespace varnex::main_window {
namespace {

// Whether the engine that serves the page still runs. An ended engine is left unreaped: the stop
// at exit reaps it.
bool engine_running(const platform::App& app) {
    auto engine = app.state<engine::Engine>();
    if (!engine) return false;
    // The pid is copied out so that the process state is queried without holding the mutex. The
    // exit handler empties running before it stops the engine, and from then on the answer is
    // false.
    platform::processes::Pid child = -1;
    {
        std::lock_guard lock(engine->mutex);
        if (!engine->running) return false;
        child = engine->running->child;
    }
    return platform::processes::state(child) == platform::processes::ChildState::running;
}

}  // namespace

platform::url::Url address(const platform::url::Url& page) {
    return platform::url::with_query_pair(page, "window", "mac");
}

std::vector<platform::acl::Capability> capabilities(const std::string& origin) {
    struct Grant {
        const char* identifier;
        std::vector<std::string> permissions;
    };
    // Rows with an empty list get their permissions solely from the loop below, which matches each
    // shell command to a row by its grant name. A command whose grant has no row here adds no
    // permission.
    Grant grants[] = {
        {"title-bar", {"window:allow-start-dragging", "window:allow-toggle-maximize"}},
        {"file-dialogs", {"dialog:allow-save", "dialog:allow-open"}},
        {"clipboard", {"clipboard:allow-read-text"}},
        {"close-answer", {}},
        {"updates", {}},
        {"app-info", {}},
    };
    for (const auto& command : app_record::shell_commands)
        for (auto& grant : grants)
            if (command.grant == grant.identifier)
                grant.permissions.push_back(app_record::allowing_permission(command));
    std::vector<platform::acl::Capability> out;
    // Each capability is confined to the one window label and the one origin passed in.
    for (const auto& grant : grants)
        out.push_back({grant.identifier, {page::window_label}, {origin}, grant.permissions});
    return out;
}

platform::WindowConfig config(const platform::url::Url& address, const std::string& product_name) {
    platform::WindowConfig config;
    config.label = page::window_label;
    config.url = address.href();
    config.title = product_name;
    config.width = 1400;
    config.height = 850;
    config.min_width = 480;
    config.min_height = 400;
    // Hidden at creation; open shows the window once it exists.
    config.visible = false;
    return config;
}

platform::Status open(platform::App app, const platform::url::Url& page) {
    // The grants come first, so the page's first calls are already allowed when it loads.
    for (auto& capability : capabilities(page.origin()))
        if (auto added = app.add_capability(std::move(capability)); !added) return added;
    // The window loads the address with the added query pair, while the grants above use the
    // origin of the page itself.
    auto settings = config(address(page), app.record().product_name);
    settings.also_shown = app.record().window_origins;
    // Weak: the window must not keep the application alive.
    std::weak_ptr<platform::Backend> weak = app.backend();
    // Once the backend is gone the lock yields null, and the callback answers false without
    // touching the engine state.
    settings.page_server_running = [weak] {
        auto backend = weak.lock();
        return backend && engine_running(platform::App(std::move(backend)));
    };
    auto window = app.create_window(settings);
    if (!window) return window.error();
    // A failure to show is returned to the caller like a failure to create, though by then the
    // window exists and the grants are in place.
    return window->show();
}

}  // namespace varnex::main_window
