#pragma once
// The user's update choices, read from the record's settings file (<home>/.varnex/settings.json
// for Varnex itself). The shell only ever reads this file, afresh at every use, so an edit takes
// effect at the next check or state without a restart.

#include <filesystem>
#include <string>

namespace varnex::settings {

enum class Mode { Install, Notify, Never };

struct UpdateSettings {
    bool offline = false;  // "app.onlineServices": "off"
    Mode mode = Mode::Install;
    // Why the file was not used (it names the file), or empty when it was used or is simply
    // missing. The reader never logs: it runs on every state a page asks for, so the caller
    // says it once per fault.
    std::string fault;
};

// Never fails: a missing, unreadable, oversized or malformed file gives the defaults (online,
// install). A missing file is the usual case and stays quiet; any other fault is described in
// `fault`. The file may be a symlink (followed) but must end at a regular file of at most
// 1 MiB, so a FIFO or a device in its place never blocks or floods the reader. JSON with line
// and block comments; the member names are flat ("app.updates", not an object "app").
UpdateSettings update_settings(const std::filesystem::path& file);

// "install", "notify" or "never", as the page sees the mode.
const char* mode_name(Mode mode);

}  // namespace varnex::settings
