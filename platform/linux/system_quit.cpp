// The system's quit requests (SIGTERM, SIGHUP, SIGINT, and the session's end) and the quit
// hook's answers to them. Now quits with status 0, Later waits for reply_to_terminate, Cancel
// keeps running. Without a hook (the setup hook still runs, the engine failed to start, or no
// window exists) a quit request ends the loop at once: the exit steps then stop the engine.
//
// The session's end differs in one way: the session manager ends the application itself once
// every client agrees, so Now needs nothing from us, and Later holds the end with an inhibitor
// until the page has answered.
#include "platform/linux/linux_backend.hpp"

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

void LinuxBackend::on_session_query_end(GtkApplication* application, gpointer data) {
    auto* self = static_cast<LinuxBackend*>(data);
    if (self->quitting_ || self->session_inhibit_) return;
    TerminateHandler handler;
    {
        std::lock_guard lock(self->mutex_);
        handler = self->terminate_;
    }
    if (!handler || self->in_setup_) return;
    if (handler() != TerminateReply::Later) return;  // Cancel: an earlier quit still waits
    self->terminate_pending_ = true;
    GtkWindow* window = gtk_application_get_active_window(application);
    self->session_inhibit_ = gtk_application_inhibit(
        application, window, GTK_APPLICATION_INHIBIT_LOGOUT, "Waiting for the page to answer");
}

void LinuxBackend::reply_to_terminate(bool allow) {
    auto answer = [self = shared_from_this(), allow] {
        if (self->session_inhibit_) {
            gtk_application_uninhibit(self->application_, self->session_inhibit_);
            self->session_inhibit_ = 0;
        }
        if (!self->terminate_pending_) return;
        self->terminate_pending_ = false;
        if (allow) self->quit(0);
    };
    if (main_.is_current())
        answer();
    else
        main_.post(std::move(answer));
}

}  // namespace platform::linux_backend
