#include <filesystem>
#include <optional>
#include <utility>

#include "src/updates/failed_install.hpp"
#include "src/updates/files.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

// The package file is checked for reading, then verified again and installed.
platform::Status install(platform::App app, const Staged& staged) {
    if (auto readable = files::readable(staged.file); !readable) return readable;
    auto updater = app.updater();
    if (!updater) return updater.error();
    if (auto verified = (*updater)->verify(staged.update, staged.file); !verified)
        return verified;
    return (*updater)->install(staged.update, staged.file);
}

void install_staged(platform::App app, const Staged& staged, const Folders& folders) {
    const auto& version = staged.update.version;
    log("installing " + version);
    auto installed = install(app, staged);
    if (installed) {
        log("installed " + version);
        forget_failed(folders.updates);
        files::remove_quietly(staged.file);
        return;
    }
    log_line("error", "install failed: " + installed.error().message);
    // The package stays; the next start-up deletes it and the next run tells the page.
    remember_failed(folders.updates, version);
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

}  // namespace

void at_exit(platform::App app) {
    std::optional<Staged> staged;
    std::optional<Folders> folders;
    bool restart = false;
    {
        auto guard = updates(app);
        if (!guard) return;
        // Taken out once: whatever a background download stages after this is not installed.
        staged = std::exchange(guard->staged, std::nullopt);
        folders = guard->folders;
        restart = guard->restart;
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
