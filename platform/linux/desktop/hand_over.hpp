#pragma once
// Addresses that leave the window for the desktop: a link or a new window's address for the
// default browser, mailto: and the like for their desktop handler, each through GIO's handler
// for its scheme, so the desktop's choice (and a BROWSER-style set-up behind it) is honoured.
//
// One user gesture hands one address over, however many requests its handlers make (thirty
// window.open calls in one click, a cross-origin iframe's, a link besides): WebKit tells only
// whether a request came from some gesture, so the view counts the user's presses (buttons,
// keys, touches) itself, and a hand-over spends the presses seen so far.
//
// Main thread only.

#include <webkit2/webkit2.h>

#include <string>

namespace platform::linux_backend {

// Once per view, before anything that hands addresses over.
void count_user_gestures(WebKitWebView* view);

// Hands `uri` over and logs "[Window] opened <address> <where>" once it has gone (or why it
// could not), unless this gesture has handed an address over already: then nothing happens and
// the reason is returned, for the caller's refusal line.
const char* hand_over(WebKitWebView* view, const std::string& uri, const std::string& where);

}  // namespace platform::linux_backend
