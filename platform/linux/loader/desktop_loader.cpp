// The program's side of the desktop module: settle the single-instance question, run the early
// hook, then load the backend. The engine the early hook launches starts while the toolkit loads.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "app-record/record.hpp"
#include "platform/linux/common/held_signals.hpp"
#include "platform/linux/common/module_file.hpp"
#include "platform/linux/loader/desktop_module.hpp"
#include "platform/log_line/log_line.hpp"
#include "platform/processes.hpp"

namespace platform {
namespace {

std::filesystem::path executable_folder() {
    auto path = processes::running_executable();
    return path ? path->parent_path() : std::filesystem::path();
}

// What descriptor 2 is, so a log that took its place since can be told apart.
std::pair<dev_t, ino_t> standard_error_file() {
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

}  // namespace

Result<App> build_app(AppSpec description) {
    if (!description.record) return fail("the application has no record");
    linux_backend::Prelude prelude;
    prelude.log_line = &log_line::line;
    bool runs = !description.single_instance;
    if (description.single_instance) {
        auto claim = linux_backend::claim_instance(description.record->bundle_id);
        if (claim.outcome == linux_backend::Claim::handed_over) {
            std::fflush(nullptr);
            ::_exit(0);
        }
        runs = claim.outcome == linux_backend::Claim::ours;
        prelude.release_claim = std::move(claim.release);
    }
    // The module is checked before the early hook, without loading it: a packaged run's log
    // takes the place of standard error there, and a refusal must reach both.
    auto module =
        linux_backend::find_module(executable_folder(), linux_backend::desktop_module_file);
    const std::string refusal =
        module ? std::string()
               : "the desktop module could not be loaded: " + module.error().message;
    const auto first_standard_error = standard_error_file();
    if (!module) log_line::line("error", "[Window] " + refusal);

    // Otherwise the backend runs it once its registration has made this the copy that runs.
    if (runs && description.early) {
        linux_backend::set_quit_signals_held(true);  // until the backend watches them
        auto early = std::exchange(description.early, {});
        early(linux_backend::early_start(description.record->bundle_id));
    }

    if (!module) {
        if (standard_error_file() != first_standard_error)
            log_line::line("error", "[Window] " + refusal);
        if (prelude.release_claim) prelude.release_claim();
        return fail(refusal);
    }
    auto handle = linux_backend::load_module(*module);
    if (!handle) {
        if (prelude.release_claim) prelude.release_claim();
        return fail("the desktop module could not be loaded: " + handle.error().message);
    }
    auto entry = reinterpret_cast<linux_backend::DesktopEntry>(
        ::dlsym(handle.value(), linux_backend::desktop_entry));
    if (!entry) {
        if (prelude.release_claim) prelude.release_claim();
        return fail("the desktop module lacks its entry point");
    }
    std::optional<Result<App>> app;
    entry(&description, &prelude, &app);
    if (!app) return fail("the desktop module built nothing");
    return std::move(*app);
}

}  // namespace platform
