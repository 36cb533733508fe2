#pragma once
// The dialog for an engine that did not start. The application has no window then; it waits for
// the dialog and exits with status 1 however the dialog goes away.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace varnex {

// "Varnex could not start.\n\n" + message, and "\n\nThe log is at " + the log's path when the
// log is open.
std::string start_failure_text(const std::string& message,
                               const std::optional<std::filesystem::path>& log_path);

// Logs the failure and shows the dialog. Returns at once.
void show_start_failure(platform::App app, const std::string& message,
                        const std::optional<std::filesystem::path>& log_path);

}  // namespace varnex
