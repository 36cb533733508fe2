#pragma once
// The dialog for an engine that did not start. The application has no window then; it waits for
// the dialog and exits with status 1 however the dialog goes away, a quit request included.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/app.hpp"
#include "src/engine/start.hpp"

namespace varnex {

// product_name + " could not start.\n\n" + message, and "\n\nThe log is at " + the log's path
// when the log is open.
std::string start_failure_text(const std::string& product_name, const std::string& message,
                               const std::optional<std::filesystem::path>& log_path);

// Logs the failure with its details (the log file in a packaged run, standard error otherwise)
// and shows the dialog, with the message only. Returns at once. Main thread.
void show_start_failure(platform::App app, const engine::StartFailure& failure,
                        const std::optional<std::filesystem::path>& log_path);

}  // namespace varnex
