/*
 * Presents a window once, at the first map-event after focus_when_mapped connects.
 */
#include "platform/linux/focus.hpp"

namespace platform::linux_backend {
namespace {

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer) {
    // One-shot: hiding and showing the window later does not present it again.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_map), nullptr);
    gtk_window_present(GTK_WINDOW(window));
    // FALSE lets the event's other handlers run.
    return FALSE;
}

}  // namespace

void focus_when_mapped(GtkWidget* window) {
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

}  // namespace platform::linux_backend
