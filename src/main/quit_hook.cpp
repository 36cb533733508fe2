#include "src/main/quit_hook.hpp"

#include <memory>

#include "src/main/close.hpp"
#include "src/page/window_label.hpp"

namespace varnex::quit_hook {

void install(platform::App app) {
    // The backend owns the handler: hold the application weakly so it does not own itself.
    std::weak_ptr<platform::Backend> weak = app.backend();
    (void)app.set_terminate_handler([weak] {
        auto backend = weak.lock();
        if (!backend) return platform::TerminateReply::Now;
        return should_terminate(platform::App(backend));
    });
}

platform::TerminateReply should_terminate(platform::App app) {
    if (!app.window(page::window_label)) return platform::TerminateReply::Now;

    bool quitting = false;
    {
        auto guard = closing(app);
        if (!guard) return platform::TerminateReply::Now;
        quitting = guard->quitting;
    }

    // Always asks the page afresh, even when the answer below is Cancel.
    request_close(app);

    // An earlier quit still waits; it gets the answer to this new request.
    if (quitting) return platform::TerminateReply::Cancel;

    auto guard = closing(app);
    if (guard && guard->pending) {
        guard->quitting = true;
        return platform::TerminateReply::Later;
    }
    // Answered during request_close, e.g. the page could not be reached.
    return platform::TerminateReply::Now;
}

void reply(platform::App app, bool allow) { app.reply_to_terminate(allow); }

}  // namespace varnex::quit_hook
