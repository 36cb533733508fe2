#pragma once
// The application log: one plain-text file per run, app.log in the platform's log folder
// (App::log_dir), with the previous run kept as app.old.log. From log::start on, descriptor 2 is
// the file, so the engine's standard error lands there too.

#include <filesystem>
#include <string>

#include "platform/log_line/log_line.hpp"  // log::line, log::format_line
#include "platform/result.hpp"

namespace varnex::log {

// Creates the folder, rotates app.log to app.old.log, puts a fresh regular file in app.log's
// place and makes it the process's standard error. Gives the path of app.log. Never writes
// through a link or into anything already at either name; when a fresh app.log cannot be put
// in place (a folder holds the name, say) it fails and standard error stays as it was. Main
// thread, once, before other threads write.
platform::Result<std::filesystem::path> start(const std::filesystem::path& folder);

}  // namespace varnex::log
