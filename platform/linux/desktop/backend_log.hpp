#pragma once
// The backend's own log lines, through the application log's one line writer (standard error,
// which is the log file in a packaged run). The core's log module is out of the backend's reach.

#include <string>
#include <string_view>

namespace platform::linux_backend {

// log_line::line under the name the backend passes around. Any thread.
void log_line(std::string_view level, std::string_view text);

// GLib's and GTK's own messages become stamped lines of the log ("[GLib] Gtk-WARNING: ..."), with
// GLib's rule for which of them show (debug and info only through G_MESSAGES_DEBUG). Once, before
// the toolkit starts.
void route_toolkit_messages();

// An address as a log line shows it (url::for_log: no user information, query or fragment).
// Null gives "(none)".
std::string address_for_log(const char* uri);

}  // namespace platform::linux_backend
