#pragma once
// The not-responding dialog: a close request whose page stayed silent for the wait asks the
// user, in the page's own words, whether to close anyway or keep waiting. A page that never sent
// its words gets no dialog; its close proceeds.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.hpp"

namespace varnex {

// Exactly as the page sent them with close_texts; empty strings allowed, no defaults.
struct CloseTexts {
    std::string message;
    std::string close;  // first button: the close proceeds
    std::string wait;   // second button: the request is abandoned
};

// Written only by close_texts, read only by ask_not_responding; never locked together with
// CloseState.
struct CloseWords {
    std::mutex mutex;
    std::optional<CloseTexts> texts;
};

// close_texts: replaces the stored texts as a whole. Any thread.
void store_close_texts(platform::App app, CloseTexts texts);

// Called by request `serial`'s waiter, a main-thread timer, once the wait is over. Shows at most
// one dialog at a time; the user's choice answers whichever request is pending then.
void ask_not_responding(platform::App app, std::uint64_t serial);

}  // namespace varnex
