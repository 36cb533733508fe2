// The update service's part of the page's four update commands (check and download on a worker, the
// others on the main thread); the command's body (src/main/page_commands) makes the answer.
#include <exception>
#include <string>

#include "src/updates/updates.hpp"

namespace varnex::updates {

nlohmann::json update_state(platform::App app) { return state(app); }

void update_check(platform::App app, bool by_hand) { check(app, by_hand); }

platform::Status update_download(platform::App app) {
    std::optional<platform::Release> release;
    if (auto guard = updates(app)) release = guard->available;
    if (!release) return {};
    // The settings are not consulted: a download the page asks for runs offline or in "never".
    auto turn = take_turn(app);
    if (!turn) return {};
    platform::Status fetched;
    try {
        fetched = fetch(app, turn->updates, *release);
    } catch (const std::exception& failure) {
        // A local fault (out of memory), not a refusal of the release; the page hears it as one.
        fetched = download_failure(platform::ErrorKind::local, failure.what());
    }
    turn->give_back();
    tell(app);
    if (!fetched) {
        // `available` stays, so the page may try again.
        log_line("error", fetched.error().message);
        return fetched.error();
    }
    return {};
}

void update_restart_flag(platform::App app) {
    if (auto guard = updates(app)) guard->restart = true;
}

}  // namespace varnex::updates
