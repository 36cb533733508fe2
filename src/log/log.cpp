#include "src/log/log.hpp"

namespace varnex::log {

namespace {
constexpr const char* current = "app.log";
constexpr const char* previous = "app.old.log";
}  // namespace

platform::Result<std::filesystem::path> start(const std::filesystem::path& folder) {
    platform::log_line::restart();
    return platform::files::rotate_into_stderr(folder, current, previous);
}

platform::Result<Pending> Pending::start(const std::filesystem::path& folder) {
    platform::log_line::restart();
    auto file = platform::files::open_pending_stderr(folder, current, previous);
    if (!file) return file.error();
    return Pending(std::move(file.value()));
}

platform::Status Pending::keep() {
    auto kept = file_.keep();
    if (!kept) platform::log_line::restart();  // standard error went back to the terminal
    return kept;
}

void Pending::give_up() {
    platform::log_line::restart();  // counts still waiting belong to this attempt's lines
    file_.give_back();
}

}  // namespace varnex::log
