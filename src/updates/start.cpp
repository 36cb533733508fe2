#include <memory>
#include <system_error>

#include "app-record/record.hpp"
#include "platform/files/files.hpp"
#include "src/updates/files.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

// A package left from an earlier run is never installed later: only the failed-install record
// survives. remove_file leaves folders alone, so subfolders are skipped without a word.
void clean(const std::filesystem::path& updates_folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(updates_folder, error);
    if (error) return;
    for (auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
        if (entries->path().filename() != failed_install_name) remove_quietly(entries->path());
    }
}

void block(platform::App app, const std::filesystem::path& bundle) {
    log("cannot replace " + bundle.string());
    if (auto guard = updates(app)) guard->blocked = true;
}

void next_round(const platform::App& app);

// One background round: a check on a worker of its own, since it waits on the network; the
// worker holds the application only while it checks. A check under way at exit ends with the
// process. With no thread to be had, the next round tries again, and checks by hand from the page
// still work meanwhile.
void round(platform::App app) {
    auto started = app.start_worker("update check", [app] {
        try {
            check(app, false);
        } catch (...) {
            // Out of memory mid-check: the next round tries again.
        }
        next_round(app);
    });
    if (!started) next_round(app);
}

void next_round(const platform::App& app) {
    std::weak_ptr<platform::Backend> weak = app.backend();
    (void)app.post_after(check_interval, [weak] {
        if (auto backend = weak.lock()) round(platform::App(std::move(backend)));
    });
}

}  // namespace

bool replaceable(const std::filesystem::path& bundle,
                 const std::function<bool(const std::filesystem::path&)>& may_write) {
    for (const auto& component : bundle)
        if (component == "AppTranslocation") return false;  // a read-only random mount
    auto parent = bundle.parent_path();
    if (parent.empty() || parent == bundle) return false;
    return may_write(parent);
}

void start(platform::App app, const std::filesystem::path& settings_file) {
    // A build that names no server and key asks nobody, least of all the maker's.
    if (!app_record::updates_configured(app.record())) {
        log("off, not configured: this build names no update endpoint and key");
        return;
    }
    auto executable = app.executable_path();
    auto bundle = executable ? bundle_of(*executable) : std::nullopt;
    if (!bundle) {
        log("off, not a packaged app");
        return;
    }
    if (!replaceable(*bundle, platform::files::may_write)) {
        block(app, *bundle);
        return;
    }
    auto cache = app.cache_dir();
    if (!cache) {
        log("off, no cache folder: " + cache.error().message);
        return;
    }
    auto updates_folder = *cache / "updates";
    clean(updates_folder);
    {
        auto guard = updates(app);
        if (!guard) return;
        guard->folders = Folders{updates_folder, settings_file};
    }
    round(app);
}

}  // namespace varnex::updates
