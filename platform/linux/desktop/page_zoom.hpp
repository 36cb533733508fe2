#pragma once
// Zooming the page for users who need larger (or smaller) text, with a browser's keys:
// Ctrl+plus and Ctrl+minus step through a browser's zoom levels, Ctrl+0 goes back to 100 %.
// The keys go to the page first (page_keys.hpp), so a page that uses them keeps them. The level
// is kept across runs in a small file beside the window state, written when it changes; a file
// that is missing, damaged or not a regular file gives 100 %.
//
// Main thread only, once per window; what it attaches lives as long as the window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace platform::linux_backend {

// `file`: where the level is kept; none keeps it for this run only.
void zoom_with_keys(GtkWindow* window, WebKitWebView* view,
                    std::optional<std::filesystem::path> file);

}  // namespace platform::linux_backend
