/*
 * Gives locked access to the service's one record and, through it, logs file faults without
 * repeats and withdraws a pending restart.
 */
#include "src/updates/updates.hpp"

namespace varnex::updates {

platform::Locked<Updates> updates(platform::App app) {
    auto state = app.state<UpdateState>();
    if (!state) return {};
    return platform::lock_record(state->mutex, state->record);
}

void tell_file_fault_once(platform::App app, std::string Updates::*last, const std::string& fault) {
    {
        // Compared and stored under one lock, so of two threads bringing the same new fault only
        // one logs it.
        auto guard = updates(app);
        if (!guard || (*guard.record).*last == fault) return;
        (*guard.record).*last = fault;
    }
    // An empty fault was stored too, so "A", then empty, then "A" again logs "A" twice.
    if (!fault.empty()) log_line("error", fault);  // with the lock let go
}

settings::UpdateSettings read_settings(platform::App app, const std::filesystem::path& file) {
    auto choices = settings::update_settings(file);
    tell_file_fault_once(
        app, &Updates::settings_fault,
        choices.fault.empty() ? "" : "ignoring the settings file: " + choices.fault);
    return choices;
}

void stays_open(platform::App app) {
    if (auto guard = updates(app)) guard->restart = false;
}

}  // namespace varnex::updates
