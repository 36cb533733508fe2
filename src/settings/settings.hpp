#pragma once
// The user's update choices, read from <home>/.varnex/settings.json. The shell only ever reads
// this file, afresh at every use, so an edit takes effect at the next check or state without a
// restart.

#include <filesystem>

namespace varnex::settings {

enum class Mode { Install, Notify, Never };

struct UpdateSettings {
    bool offline = false;  // "app.onlineServices": "off"
    Mode mode = Mode::Install;
};

// Never fails and never logs: a missing, unreadable or malformed file gives the defaults
// (online, install). JSON with line and block comments; the member names are flat
// ("app.updates", not an object "app").
UpdateSettings update_settings(const std::filesystem::path& file);

// "install", "notify" or "never", as the page sees the mode.
const char* mode_name(Mode mode);

}  // namespace varnex::settings
