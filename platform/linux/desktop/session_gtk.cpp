// The system's quit requests (SIGTERM, SIGHUP, SIGINT, and the session's end) and the quit
// hook's answers to them. Now quits with status 0, Later waits for reply_to_terminate, Cancel
// keeps running. Without a hook (the setup hook still runs, the engine failed to start, or no
// window exists) a quit request ends the loop at once: the exit steps then stop the engine.
//
// The session's end differs in one way: the session manager ends the application itself once
// every client agrees and nothing inhibits the end, so Now needs nothing from us. Whenever the
// page is still deciding (Later, or Cancel because an earlier quit waits) the end is held
// (session_hold.hpp), and it stays held after a refusal until the manager gives the end up.
#include "platform/linux/desktop/app_gtk.hpp"

namespace platform::linux_backend {

bool LinuxBackend::set_terminate_handler(TerminateHandler handler) {
    std::lock_guard lock(mutex_);
    terminate_ = std::move(handler);
    return true;
}

void LinuxBackend::on_quit_signal(int) {
    if (quitting_) return;
    TerminateHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = terminate_;
    }
    if (!handler || in_setup_) {
        quit(0);
        return;
    }
    switch (handler()) {
        case TerminateReply::Now: quit(0); break;
        case TerminateReply::Later: terminate_pending_ = true; break;
        case TerminateReply::Cancel: break;
    }
}

void LinuxBackend::on_session_query_end(GtkApplication*, gpointer data) {
    auto* self = static_cast<LinuxBackend*>(data);
    if (self->quitting_) return;
    TerminateHandler handler;
    {
        std::lock_guard lock(self->mutex_);
        handler = self->terminate_;
    }
    if (!handler || self->in_setup_) return;
    switch (handler()) {
        case TerminateReply::Now: return;  // nothing waits: the end goes on and ends us
        case TerminateReply::Later: self->terminate_pending_ = true; break;
        case TerminateReply::Cancel: break;  // an earlier quit waits for this same answer
    }
    // Before returning: GTK tells the manager "OK" right after this handler.
    if (SessionHold* hold = self->session_hold()) hold->session_ending();
}

void LinuxBackend::reply_to_terminate(bool allow) {
    expect_main_thread(main_, "reply_to_terminate");
    // The session's hold is not released here: after a refusal it stands until the manager
    // gives the end up, and after an allow the application ends.
    if (!terminate_pending_) return;
    terminate_pending_ = false;
    if (allow) quit(0);
}

void LinuxBackend::waiting_for_page(bool waiting) {
    expect_main_thread(main_, "waiting_for_page");
    if (SessionHold* hold = session_hold()) hold->page_waiting(waiting);
}

SessionHold* LinuxBackend::session_hold() {
    if (!session_hold_)
        session_hold_ =
            SessionHold::start(g_application_get_dbus_connection(G_APPLICATION(application_)),
                               description_.record->bundle_id);
    return session_hold_.get();
}

}  // namespace platform::linux_backend
