#include "src/main/page_events.hpp"
#include "src/settings/settings.hpp"
#include "src/updates/failed_install.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {

nlohmann::json state(platform::App app) {
    using nlohmann::json;
    json view = json::object();  // ordered by key in byte order
    auto guard = updates(app);
    if (!guard || (!guard->blocked && !guard->folders)) {
        view["status"] = "off";
    } else if (guard->blocked) {
        view["status"] = "blocked";
    } else {
        const Updates& record = *guard.record;
        const platform::Release* shown = nullptr;
        if (record.staged) {
            view["status"] = "ready";
            shown = &record.staged->update;
        } else if (record.available) {
            view["status"] = record.downloading ? "downloading" : "available";
            shown = &*record.available;
        } else {
            view["status"] = "none";
        }
        if (shown) {
            view["version"] = shown->version;
            view["notes"] = shown->notes.value_or("");
        }
        // Both files are read on every state, so an edit shows without a restart.
        auto failed = failed_version(record.folders->updates);
        if (record.staged && failed && *failed == record.staged->update.version)
            view["installFailed"] = true;
        auto choices = settings::update_settings(record.folders->settings);
        view["mode"] = settings::mode_name(choices.mode);
        if (choices.offline) view["offline"] = true;
    }
    if (guard) {
        if (guard->checked) view["checked"] = *guard->checked;
        if (guard->check_failed) view["checkFailed"] = true;
    }
    return view;
}

std::string render(const nlohmann::json& state) {
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void tell(platform::App app) {
    if (!app.window("main")) return;  // no page to tell: skip reading the files
    page_events::send(app, page_events::with_detail("varnex-update", render(state(app))));
}

}  // namespace varnex::updates
