#pragma once
// The quit hook: a quit asked for by the system (SIGTERM, SIGHUP, SIGINT or the session's end on
// Linux; applicationShouldTerminate: on macOS) goes through the close handshake like a window
// close. The system is told to wait (Later), and the handshake's single answer becomes the reply.
//
//   no window "main"                          -> Now
//   no quit waiting, request still pending    -> Later; reply(true/false) follows from answered
//   no quit waiting, answered during request  -> Now
//   a quit already waiting                    -> Cancel; the waiting quit gets the next answer
//
// The page is asked afresh (a new request) in every case but the first.

#include "platform/app.hpp"

namespace varnex::quit_hook {

// Main thread, once, after the window "main" exists. Registers the hook with the backend, which
// hands it the system's quit requests.
void install(platform::App app);

// The hook's decision for the application `app`; main thread. The installed handler calls this
// with the handle it was installed with.
platform::TerminateReply should_terminate(platform::App app);

// Hands the handshake's answer to the system's waiting quit; any thread (the backend posts it to
// the main thread).
void reply(platform::App app, bool allow);

}  // namespace varnex::quit_hook
