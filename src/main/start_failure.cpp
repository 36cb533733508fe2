#include "src/main/start_failure.hpp"

#include "app-record/record.hpp"
#include "src/log/log.hpp"

namespace varnex {

std::string start_failure_text(const std::string& product_name, const std::string& message,
                               const std::optional<std::filesystem::path>& log_path) {
    std::string text = product_name + " could not start.\n\n" + message;
    if (log_path) text += "\n\nThe log is at " + log_path->string();
    return text;
}

void show_start_failure(platform::App app, const engine::StartFailure& failure,
                        const std::optional<std::filesystem::path>& log_path) {
    log::line("error", "[Window] start failed: " + failure.message);
    if (!failure.details.empty()) log::line("error", "[Window] " + failure.details);
    // The run has failed: a quit asked for while the dialog is up ends it as the dialog would.
    // Weak: the backend keeps the handler.
    (void)app.set_terminate_handler([weak = std::weak_ptr<platform::Backend>(app.backend())] {
        if (auto backend = weak.lock()) platform::App(backend).exit(1);
        return platform::TerminateReply::Now;
    });
    platform::MessageDialog dialog;
    dialog.kind = platform::MessageKind::Error;
    dialog.title = app.record().product_name;
    dialog.message = start_failure_text(app.record().product_name, failure.message, log_path);
    app.show_message(std::move(dialog), [app](platform::DialogChoice) { app.exit(1); });
}

}  // namespace varnex
