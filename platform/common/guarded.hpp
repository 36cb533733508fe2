#pragma once
// Exceptions never cross a C boundary or end a thread: the callbacks that GLib, GTK and WebKit
// call, and the bodies of threads, run their work through guarded(). An exception out of the
// work is one log line, "<what> ended with an exception" at level error, through the application
// log's one writer (which the desktop module forwards to the program's), and goes no further.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/log_line/log_line.hpp"

namespace platform {

inline void log_ended_with_exception(std::string_view what) noexcept {
    try {
        std::string text(what);
        text += " ended with an exception";
        log_line::line("error", text);
    } catch (...) {
        // No memory even for the line: the exception is swallowed all the same.
    }
}

// Runs `work`; an exception out of it is logged and swallowed.
template <class Work>
void guarded(std::string_view what, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        log_ended_with_exception(what);
    }
}

// For a callback that answers its caller: what `work` returns, or after an exception (logged)
// `fallback`, a value or, when the failure has more to undo, a function giving the value. That
// function runs outside the catch and is its caller's to keep from throwing.
template <class Work, class Fallback>
auto guarded(std::string_view what, Work&& work, Fallback&& fallback)
    -> std::invoke_result_t<Work> {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        log_ended_with_exception(what);
    }
    if constexpr (std::is_invocable_v<Fallback>)
        return std::forward<Fallback>(fallback)();
    else
        return std::forward<Fallback>(fallback);
}

}  // namespace platform
