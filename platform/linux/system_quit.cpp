// The system's quit requests (SIGTERM, SIGHUP, SIGINT) and the quit hook's answers to them.
// Now quits with status 0, Later waits for reply_to_terminate, Cancel keeps running. Without a
// hook (the setup hook still runs, the engine failed to start, or no window exists) a quit
// request ends the loop at once: the exit steps then stop the engine.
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

void LinuxBackend::reply_to_terminate(bool allow) {
    auto answer = [self = shared_from_this(), allow] {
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
