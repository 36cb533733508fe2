#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/files/files.hpp"
#include "src/updates/failed_install.hpp"
#include "src/updates/files.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

// One descriptor for the whole install: opened without following a symlink and without blocking
// on a FIFO, required to be a regular file. The updater checks and unpacks a private copy of
// what it reads from it, so no later rename or rewrite of the file changes what is installed.
platform::Status install(platform::App app, const Staged& staged) {
    auto package = platform::files::open_regular(staged.file, platform::files::Links::refuse);
    if (!package) return package.error();
    auto updater = app.updater();
    if (!updater) return updater.error();
    return (*updater)->install(staged.update, package->get());
}

// An exception out of the updater (an allocation, a library's fault) is a failed install like
// any other: the line, the record, and the old bundle.
platform::Status install_guarded(platform::App app, const Staged& staged) {
    try {
        return install(app, staged);
    } catch (const std::exception& failure) {
        return platform::fail(std::string("the install stopped: ") + failure.what());
    } catch (...) {
        return platform::fail("the install stopped on an unknown fault");
    }
}

void install_staged(platform::App app, const Staged& staged, const Folders& folders) {
    const auto& version = staged.update.version;
    log("installing " + version);
    auto installed = install_guarded(app, staged);
    if (installed) {
        log("installed " + version);
        forget_failed(folders.updates);
        remove_quietly(staged.file);
        return;
    }
    log_line("error", "install failed: " + installed.error().message);
    // The package stays; the next start-up deletes it and the next run tells the page. A bundle
    // of another version would come down again with every check: the record says so.
    remember_failed(folders.updates,
                    {version, installed.error().kind == platform::ErrorKind::other_version});
}

void open_again(platform::App app, const std::optional<std::filesystem::path>& executable) {
    auto bundle = executable ? bundle_of(*executable) : std::nullopt;
    if (!bundle) {
        log_line("error", "could not open the app again: no application bundle to open");
        return;
    }
    if (auto opened = app.relaunch(*bundle); !opened)
        log_line("error", "could not open the app again: " + opened.error().message);
}

// Tries again every millisecond rather than timed_mutex::try_lock_for: that one waits on a clock
// the thread sanitizer cannot follow, and the wait only ever matters when something is stuck.
bool lock_within(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

void at_exit(platform::App app) { at_exit(app, exit_patience); }

void at_exit(platform::App app, std::chrono::milliseconds patience) {
    std::optional<Staged> staged;
    std::optional<Folders> folders;
    bool restart = false;
    {
        auto state = app.state<UpdateState>();
        if (!state) return;
        // Every holder of the lock only copies a few fields, so this wait is short; if it is not,
        // something is wrong, and the exit must not hang on it.
        std::unique_lock lock(state->mutex, std::defer_lock);
        if (!lock_within(lock, patience)) {
            log_line("error", "the update record stayed locked at exit; nothing installed");
            return;
        }
        // Taken out once: whatever a background download stages after this is not installed.
        staged = std::exchange(state->record.staged, std::nullopt);
        folders = state->record.folders;
        restart = state->record.restart;
    }
    try {
        // Read before the install: on Linux the running executable's path follows its file, and
        // the install moves the old bundle away and deletes it.
        std::optional<std::filesystem::path> executable;
        if (restart) executable = app.executable_path();
        if (staged && folders) install_staged(app, *staged, *folders);
        // After the install, so a relaunch opens the new bundle, or the old one if it failed.
        if (restart) open_again(app, executable);
    } catch (...) {
        // The process is ending; an allocation failure here must not stop it.
    }
}

}  // namespace varnex::updates
