#pragma once
// File drags over the main window, told to the page as "varnex-drop" events. The main thread
// only builds a small message and queues it; one delivery thread, a worker started through the
// seam on first use, works out which dropped items are packages (a file-system query per item)
// and evaluates the event in the window. The queue is first in, first out, so one gesture
// arrives in order: "enter", "over"..., then "drop" or "leave".

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/app.hpp"
#include "platform/calls.hpp"
#include "platform/window.hpp"

namespace varnex::drops {

// A finished event detail (enter, over, leave).
struct Detail {
    platform::Json json;
};
// A drop, whose detail is completed on the delivery thread.
struct Dropped {
    std::vector<std::string> paths;  // the file system's bytes, not necessarily UTF-8
    double x = 0, y = 0;             // physical pixels
};
using Told = std::variant<Detail, Dropped>;

// The paths as texts, in order; ill-formed UTF-8 becomes U+FFFD per maximal subpart.
std::vector<std::string> named(const std::vector<std::string>& paths);

// The message for each drag notification of the main window.
Told told_for(const platform::DragEnter& event);
Told told_for(const platform::DragOver& event);
Told told_for(const platform::DragDrop& event);
Told told_for(const platform::DragLeave& event);
// The same for any window event; nothing for events that are not drags.
std::optional<Told> told_for(const platform::WindowEvent& event);

// The event detail: a Detail as it is; a Dropped with "packages", the paths that have an
// extension and are packages, in drop order. Asks the file system for a Dropped.
platform::Json detail_of(const Told& told);

// Main thread. Queues the message for `window`; never blocks. Evaluation errors (a window closed
// meanwhile) are dropped silently, and later messages still go out. The first call starts the
// delivery thread through `app`; the program stops with "failed to spawn thread" if it cannot.
void tell_drop(const platform::App& app, platform::Window window, Told told);

}  // namespace varnex::drops
