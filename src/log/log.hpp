#pragma once
// The application log: one plain-text file per run, app.log in the platform's log folder
// (App::log_dir), with the previous run kept as app.old.log. From log::start on, descriptor 2 is
// the file, so the engine's standard error lands there too.

#include <filesystem>
#include <string>

#include "platform/files/rotated_stderr.hpp"
#include "platform/log_line/log_line.hpp"
#include "platform/result.hpp"

namespace varnex::log {

// Every line goes through the one writer (platform/log_line), which this log's file receives.
using platform::log_line::flush;
using platform::log_line::format_line;
using platform::log_line::line;

// Creates the folder, rotates app.log to app.old.log, puts a fresh regular file in app.log's
// place and makes it the process's standard error. Gives the path of app.log. Never writes
// through a link or into anything already at either name; when a fresh app.log cannot be put
// in place (a folder holds the name, say) it fails and standard error stays as it was. Main
// thread, once, before other threads write.
platform::Result<std::filesystem::path> start(const std::filesystem::path& folder);

// A run's log started before the application is known to build: lines (and a child's standard
// error) go to a fresh file at once, and the rotation waits for keep(). A start that fails
// gives its lines back to the current app.log with give_up(), so the last good run's log
// survives any number of failed starts.
class Pending {
public:
    static platform::Result<Pending> start(const std::filesystem::path& folder);
    // app.log's path, as the engine is told it.
    const std::filesystem::path& path() const { return file_.path(); }
    // The application was built: the rotation happens now.
    platform::Status keep();
    // The start failed: this attempt's lines are appended to app.log, app.old.log stays, and
    // standard error is again the one the process started with.
    void give_up();

private:
    explicit Pending(platform::files::PendingStderr file) : file_(std::move(file)) {}
    platform::files::PendingStderr file_;
};

}  // namespace varnex::log
