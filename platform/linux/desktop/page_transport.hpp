#pragma once
// The native end of the page bridge: a script message handler with reply in a private script
// world, fed by the relay script of the top frame (see page_scripts.hpp for why no other frame
// or origin can reach it). Main thread only; the calls' answers come from any thread through
// platform/page_calls/page_reply.hpp.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/page_calls/call_routing.hpp"
#include "platform/threads.hpp"

namespace platform::linux_backend {

using page_calls::IncomingCall;
using CallRouter = std::function<void(IncomingCall)>;

// Adds the page API, the relay and the handler to the web view's user content manager. The web
// view must have been created with its own user content manager. Answers reach the web view
// through `main`.
void attach_bridge(WebKitWebView* view, std::string window_label, CallRouter router,
                   std::weak_ptr<Threads> main);

}  // namespace platform::linux_backend
