#pragma once
// The window's web view, and its head start. The backend makes one as soon as the toolkit is up,
// while the engine starts, and sends its page a message: that launches its web process (the
// network process comes with the view), which then starts beside the rest of the start-up, and
// the first window takes this view, so the page loads the moment its address is known. A
// message rather than a load of about:blank, which would leave a history entry the page could
// go back to.
//
// Main thread only. What a window adds (the bridge, the web-content decisions, the page) is
// added when a window takes the view, before its page loads.

#include <webkit2/webkit2.h>

namespace platform::linux_backend {

// A new web view with a user content manager of its own (the bridge's scripts and handler
// belong to this view), owned by the caller: one full reference, not floating.
WebKitWebView* new_web_view();

// Starts the view's web and network processes without loading anything.
void start_web_processes(WebKitWebView* view);

}  // namespace platform::linux_backend
