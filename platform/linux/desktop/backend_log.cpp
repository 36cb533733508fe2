#include "platform/linux/desktop/backend_log.hpp"

#include <glib.h>

#include <string>

#include "platform/log_line/log_line.hpp"
#include "platform/url/log_form.hpp"

namespace platform::linux_backend {
namespace {

const char* level_word(GLogLevelFlags level) {
    if (level & G_LOG_LEVEL_ERROR) return "ERROR";
    if (level & G_LOG_LEVEL_CRITICAL) return "CRITICAL";
    if (level & G_LOG_LEVEL_WARNING) return "WARNING";
    if (level & G_LOG_LEVEL_MESSAGE) return "Message";
    if (level & G_LOG_LEVEL_INFO) return "INFO";
    return "DEBUG";
}

// The toolkit's own level stays in the text, as GLib writes it ("Gtk-WARNING"); the line's level
// is info, but for a fatal error: the log's error level is for the shell's own failures.
GLogWriterOutput write_toolkit_message(GLogLevelFlags level, const GLogField* fields, gsize count,
                                       gpointer) {
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (fields[i].length >= 0) continue;  // only text fields (-1: nul-terminated)
        std::string_view key = fields[i].key;
        if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
    std::string text = "[GLib] ";
    text.append(domain ? domain : "GLib").append("-").append(level_word(level)).append(": ");
    text += message ? message : "(no message)";
    log_line(level & G_LOG_LEVEL_ERROR ? "error" : "info", text);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void log_line(std::string_view level, std::string_view text) { log_line::line(level, text); }

void route_toolkit_messages() { g_log_set_writer_func(write_toolkit_message, nullptr, nullptr); }

std::string address_for_log(const char* uri) { return uri ? url::for_log(uri) : "(none)"; }

}  // namespace platform::linux_backend
