// The program's side of the desktop module: hand over to a running copy, or load the backend.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/linux/desktop_module.hpp"
#include "platform/linux/module_file.hpp"

namespace platform {
namespace {

// An unreadable link gives an empty path, not an error, and build_app passes that on to
// open_module.
std::filesystem::path executable_folder() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path.parent_path();
}

}  // namespace

Result<App> build_app(AppSpec description) {
    // Without single_instance the bus is never asked and the module is loaded straight away.
    if (description.single_instance &&
        linux_backend::hand_over_to_running_copy(description.record.bundle_id)) {
        // _exit skips the atexit handlers and stdio's own flush, so buffered output has to be
        // written out first.
        std::fflush(nullptr);
        ::_exit(0);
    }

    auto handle =
        linux_backend::open_module(executable_folder(), linux_backend::desktop_module_file);
    if (!handle) return fail("the desktop module could not be loaded: " + handle.error().message);
    auto entry = reinterpret_cast<linux_backend::DesktopEntry>(
        ::dlsym(handle.value(), linux_backend::desktop_entry));
    if (!entry) return fail("the desktop module lacks its entry point");
    // The entry returns void and answers through this optional: empty means nothing was built,
    // while a failed start arrives as a Result holding its error.
    std::optional<Result<App>> app;
    entry(&description, &app);
    if (!app) return fail("the desktop module built nothing");
    return std::move(*app);
}

}  // namespace platform
