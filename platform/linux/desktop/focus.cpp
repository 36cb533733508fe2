#include "platform/linux/desktop/focus.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::linux_backend {
namespace {

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_map), nullptr);
    gtk_window_present(GTK_WINDOW(window));
    return FALSE;
}

}  // namespace

void show_window(GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    if (!gtk_widget_get_visible(widget)) {
        gtk_widget_show(widget);
        return;
    }
    // Shown as far as GTK knows, but withdrawn by someone else: mapped again, not raised.
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface && !gdk_window_is_visible(surface)) gdk_window_show_unraised(surface);
}

void focus_window(GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (!gtk_widget_get_mapped(widget) || !surface) return;
    guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    // As gtk_window_present does: the last user time keeps focus stealing prevention content.
    if (time == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(surface))
        time = gdk_x11_display_get_user_time(gtk_widget_get_display(widget));
#endif
    gdk_window_focus(surface, time);
}

void focus_when_mapped(GtkWidget* window) {
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

}  // namespace platform::linux_backend
