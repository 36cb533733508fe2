#pragma once
// The web context every view shares, set up as a desktop app's and not a browser's:
// - cookies are kept across runs: WebKit keeps localStorage and IndexedDB in its data folder by
//   itself, but cookies only in memory unless told where to store them, and a web app that keeps
//   its sign-in in a cookie would be signed out at every start;
// - text fields are spell-checked in the user's languages (from the locale), with suggestions in
//   the context menu. Turning it on loads the dictionaries (some megabytes in this process), so
//   it is turned on at the first key or button press in a window, before the page gets the press:
//   a window nobody types into never pays for them.
//
// Main thread only; set_up_web_context once, before the first web view, so the network process
// starts with the store.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::linux_backend {

void set_up_web_context();
void check_spelling_from_first_input(GtkWindow* window, WebKitWebView* view);

}  // namespace platform::linux_backend
