#pragma once
// Keeps one window's placement (size, position, maximised, full screen) in the state file:
// restored when the window is created, saved shortly after each change and when the window goes.
// Main thread only.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform::linux_backend {

using LogLine = std::function<void(std::string_view level, std::string_view text)>;

// Call before the window is first shown. min_width/min_height are the window's own minimum.
void keep_placement(GtkWindow* window, std::string label, std::filesystem::path file, int min_width,
                    int min_height, LogLine log);

// Writes the window's placement now (at exit, when the loop will not run the pending save).
void save_placement_now(GtkWindow* window);

}  // namespace platform::linux_backend
