/*
 * Turns three quit signals into calls of one function, made from the loop of the given main
 * context.
 */
#include "platform/linux/desktop/quit_signals.hpp"

#include <cstdio>

#include <glib-unix.h>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"

namespace platform::linux_backend {

QuitSignals::QuitSignals(GMainContext* context, std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
    for (int i = 0; i < 3; ++i) {
        watches_[i] = {this, watched[i]};
        sources_[i] = g_unix_signal_source_new(watched[i]);
        // GLib keeps the address of this array element, so the object must stay where it is while
        // the sources exist.
        g_source_set_callback(sources_[i], fired, &watches_[i], nullptr);
        g_source_attach(sources_[i], context);
    }
}

QuitSignals::~QuitSignals() {
    for (GSource* source : sources_) {
        // Destroying detaches the source from its context; the unref drops the constructor's
        // reference.
        g_source_destroy(source);
        g_source_unref(source);
    }
}

gboolean QuitSignals::fired(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    guarded("the quit-signal handler", [&] { watch->owner->on_signal_(watch->signal); });
    // Keeps the source, so a repeated signal is delivered too.
    return G_SOURCE_CONTINUE;
}

}  // namespace platform::linux_backend
