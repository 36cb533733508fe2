#pragma once
// The close handshake: every close of the window and every quit asks the page first, through the
// cancellable event "varnex-close-request", and carries out exactly one answer. While a request
// waits for the page the platform is told so (waiting_for_page), so that the system's own end of
// the session cannot end the application under the page meanwhile.

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/app.hpp"
#include "platform/locked.hpp"

namespace varnex {

// One mutex guards every field; it is never held while calling anything else.
struct CloseState {
    std::mutex mutex;
    std::uint64_t serial = 0;  // the latest request
    bool pending = false;      // a request waits for its answer
    bool heard = false;        // the page cancelled the event: only close_answer answers now
    bool quitting = false;     // the request came from the system's quit, which waits for reply
    bool asking = false;       // the not-responding dialog is on screen
    // How long a request's waiter gives a silent page before the not-responding dialog; tests
    // shorten it. Read under the lock when a request starts.
    std::chrono::milliseconds wait{5000};
    // The pending request's waiter, a timer on the main thread; cancelled once it is answered or
    // a newer request starts (outside the lock).
    platform::Timer waiter;
};

// The locked record; the lock is released when the value goes.
platform::Locked<CloseState> closing(platform::App app);

// Brings "main" forward and asks the page; nothing at all when there is no window "main".
void request_close(platform::App app);
// Lets request `serial` close when it is still the latest, pending and not taken by the page.
void unheard(platform::App app, std::uint64_t serial);
// The one answer to the pending request (close_answer, the page result, the waiter, the
// dialog); every later answer to the same request does nothing.
void answered(platform::App app, bool allow);

}  // namespace varnex
