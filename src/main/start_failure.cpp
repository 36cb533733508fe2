#include "src/main/start_failure.hpp"

#include "src/log/log.hpp"

namespace varnex {

std::string start_failure_text(const std::string& message,
                               const std::optional<std::filesystem::path>& log_path) {
    std::string text = "Varnex could not start.\n\n" + message;
    if (log_path) text += "\n\nThe log is at " + log_path->string();
    return text;
}

void show_start_failure(platform::App app, const std::string& message,
                        const std::optional<std::filesystem::path>& log_path) {
    log::line("error", "[Window] start failed: " + message);
    platform::MessageDialog dialog;
    dialog.kind = platform::MessageKind::Error;
    dialog.title = "Varnex";
    dialog.message = start_failure_text(message, log_path);
    app.show_message(std::move(dialog), [app](platform::DialogChoice) { app.exit(1); });
}

}  // namespace varnex
