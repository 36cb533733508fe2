#pragma once
// The system's quit requests on Linux: SIGTERM, SIGHUP and SIGINT, watched through GLib's unix
// signal sources (the raw handler only wakes a main context; the callback runs in that context's
// loop, never inside the signal handler).
//
// While a watch exists GLib keeps its handler installed; when the last watch of a signal goes,
// the default action (terminate) returns. A second watch must therefore be added before the first
// is removed, never after.

#include <csignal>
#include <functional>

#include <glib.h>

#include "platform/linux/common/held_signals.hpp"

namespace platform::linux_backend {

class QuitSignals {
public:
    // Watches the three signals in `context`; `on_signal` runs there, once per delivery.
    QuitSignals(GMainContext* context, std::function<void(int signal)> on_signal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    static constexpr const int (&watched)[3] = quit_signal_numbers;

private:
    struct Watch {
        QuitSignals* owner;
        int signal;
    };
    static gboolean fired(gpointer data);

    std::function<void(int)> on_signal_;
    Watch watches_[3];
    GSource* sources_[3] = {};
};

}  // namespace platform::linux_backend
