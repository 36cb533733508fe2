#pragma once
// A page in full screen (element.requestFullscreen(), a video's full-screen button) gets the
// whole screen, as in a browser: the menu bar goes while the web view is in full screen and
// comes back when it leaves (Escape, or the page's exitFullscreen()). WebKit makes the window
// itself full screen and back.
//
// Main thread only, once per window; the handlers live as long as the view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::linux_backend {

void hide_menu_bar_in_full_screen(WebKitWebView* view, GtkWidget* menu_bar);

}  // namespace platform::linux_backend
