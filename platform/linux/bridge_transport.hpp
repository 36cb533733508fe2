#pragma once
// The native end of the page bridge: a script message handler with reply in a private script
// world, fed by the relay script of the top frame (see bridge_scripts.hpp for why no other frame
// or origin can reach it). Main thread only, except CallReply, which may answer from any thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/app.hpp"
#include "platform/bridge/call_routing.hpp"

namespace platform::linux_backend {

using bridge::IncomingCall;
using CallRouter = std::function<void(IncomingCall)>;

// How answers reach the main thread: run now when there, else posted; false when refused.
using ToMain = std::function<bool(std::function<void()>)>;
// App::on_main of the backend while it lives; refused once it is gone.
ToMain to_main_of(std::weak_ptr<Backend> backend);

// Adds the page API, the relay and the handler to the web view's user content manager. The web
// view must have been created with its own user content manager.
void attach_bridge(WebKitWebView* view, std::string window_label, CallRouter router,
                   ToMain to_main);

}  // namespace platform::linux_backend
