// The application on a platform with no backend yet. A port fills in build_app (make the
// backend, start the toolkit, run the early and setup hooks in AppSpec's order) and run (the
// event loop, reporting Ready, ExitRequested and Exit to the handler).
#include <cstdlib>
#include <utility>

#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform {
namespace unsupported {

UnsupportedBackend::UnsupportedBackend(AppSpec description)
    : description_(std::move(description)) {}

int UnsupportedBackend::run(RunHandler) {
    std::lock_guard lock(mutex_);
    return exit_status_.value_or(EXIT_FAILURE);
}

void UnsupportedBackend::keep_exit_status(int status) {
    std::lock_guard lock(mutex_);
    if (!exit_status_) exit_status_ = status;
}

// No loop to end: the status is all there is to keep.
void UnsupportedBackend::exit(int status) { keep_exit_status(status); }

}  // namespace unsupported

Result<App> build_app(AppSpec) { return unsupported::not_supported("the desktop"); }

}  // namespace platform
