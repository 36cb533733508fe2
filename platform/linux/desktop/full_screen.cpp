#include "platform/linux/desktop/full_screen.hpp"

namespace platform::linux_backend {
namespace {

// FALSE: WebKit's own handler goes on to make the window full screen, or to restore it.
gboolean on_enter(WebKitWebView*, gpointer menu_bar) {
    gtk_widget_hide(GTK_WIDGET(menu_bar));
    return FALSE;
}

gboolean on_leave(WebKitWebView*, gpointer menu_bar) {
    gtk_widget_show(GTK_WIDGET(menu_bar));
    return FALSE;
}

}  // namespace

void hide_menu_bar_in_full_screen(WebKitWebView* view, GtkWidget* menu_bar) {
    // The bar is the view's sibling in the window: both go with the window.
    g_signal_connect_object(view, "enter-fullscreen", G_CALLBACK(on_enter), menu_bar,
                            GConnectFlags(0));
    g_signal_connect_object(view, "leave-fullscreen", G_CALLBACK(on_leave), menu_bar,
                            GConnectFlags(0));
}

}  // namespace platform::linux_backend
