#include "src/page/page_events.hpp"
#include "src/page/window_label.hpp"
#include "src/settings/settings.hpp"
#include "src/updates/failed_install.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

// What the view needs from the record, copied under the lock.
struct Seen {
    std::string status = "off";
    std::optional<platform::Release> shown;
    std::optional<std::string> staged_version;
    std::optional<Folders> folders;  // only when enabled
    std::optional<std::uint64_t> checked;
    bool check_failed = false;
};

Seen look(platform::App app) {
    Seen seen;
    auto guard = updates(app);
    if (!guard) return seen;
    const Updates& record = *guard.record;
    seen.checked = record.checked;
    seen.check_failed = record.check_failed;
    if (record.blocked) {
        seen.status = "blocked";
    } else if (record.folders) {
        seen.folders = record.folders;
        if (record.staged) {
            seen.status = "ready";
            seen.shown = record.staged->update;
            seen.staged_version = record.staged->update.version;
        } else if (record.available) {
            seen.status = record.downloading ? "downloading" : "available";
            seen.shown = record.available;
        } else {
            seen.status = "none";
        }
    }
    return seen;
}

}  // namespace

nlohmann::json state(platform::App app) {
    using nlohmann::json;
    const Seen seen = look(app);
    json view = json::object();  // ordered by key in byte order
    view["status"] = seen.status;
    if (seen.shown) {
        view["version"] = seen.shown->version;
        view["notes"] = seen.shown->notes.value_or("");
    }
    if (seen.folders) {
        // Both files are read on every state, so an edit shows without a restart; with the lock
        // let go, so a slow or hostile file holds up only this caller.
        std::string fault;
        auto failed = failed_version(seen.folders->updates, fault);
        tell_file_fault_once(app, &Updates::failed_install_fault, fault);
        if (seen.staged_version && failed && *failed == *seen.staged_version)
            view["installFailed"] = true;
        auto choices = read_settings(app, seen.folders->settings);
        view["mode"] = settings::mode_name(choices.mode);
        if (choices.offline) view["offline"] = true;
    }
    if (seen.checked) view["checked"] = *seen.checked;
    if (seen.check_failed) view["checkFailed"] = true;
    return view;
}

std::string render(const nlohmann::json& state) {
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void tell(platform::App app) {
    if (!app.window(page::window_label)) return;  // no page to tell: skip reading the files
    page_events::send(app, page_events::with_detail("varnex-update", render(state(app))));
}

}  // namespace varnex::updates
