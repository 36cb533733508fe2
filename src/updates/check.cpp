#include <exception>
#include <string>
#include <utility>

#include "src/updates/failed_install.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

std::optional<std::uint64_t> now_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return std::nullopt;  // a clock set before 1970
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Whether the last install refused this very version because its bundle was another one. Read
// with the lock let go, as the state reads the record.
bool refused_before(platform::App app, const std::filesystem::path& updates_folder,
                    const std::string& version) {
    std::string fault;
    auto failed = failed_install(updates_folder, fault);
    tell_file_fault_once(app, &Updates::failed_install_fault, fault);
    return failed && failed->refused && failed->version == version;
}

// Asks the updater and acts on its answer. Runs while holding the turn.
void checked_turn(platform::App app, const Turn& turn, bool by_hand) {
    if (turn.offline) {
        log("off, online services are disabled");
        return;
    }
    if (turn.mode == settings::Mode::Never && !by_hand) return;

    auto updater = app.updater();
    auto answer = updater ? (*updater)->check()
                          : platform::Result<std::optional<platform::Release>>(updater.error());

    std::optional<platform::Release> found;
    {
        auto guard = updates(app);
        if (!guard) return;
        guard->checked = now_ms();
        guard->check_failed = !answer.ok();
        if (answer.ok() && answer.value() &&
            !(guard->staged && guard->staged->update.version == answer.value()->version)) {
            found = *answer.value();
            guard->available = found;
        }
    }
    if (!answer.ok()) {
        log_line("error", "check failed: " + answer.error().message);
        return;
    }
    if (!found) {
        log("nothing newer");  // whatever `available` held stays
        return;
    }
    if (turn.mode != settings::Mode::Install) {
        log(found->version + " available");
        return;
    }
    if (refused_before(app, turn.updates, found->version)) {
        // Left available, as in mode notify: the page may still ask for it.
        log(found->version + " available, not downloaded again: its package held another version");
        return;
    }
    auto fetched = fetch(app, turn.updates, *found);
    if (!fetched) {
        log_line("error", fetched.error().message);
        // The page shows what it showed before; the next check finds the release again.
        if (auto guard = updates(app)) guard->available.reset();
    }
}

}  // namespace

Turn::Turn(platform::App app, std::filesystem::path updates_folder,
           settings::UpdateSettings choices)
    : updates(std::move(updates_folder)), offline(choices.offline), mode(choices.mode), app_(app) {}

Turn::Turn(Turn&& other) noexcept
    : updates(std::move(other.updates)), offline(other.offline), mode(other.mode),
      app_(std::move(other.app_)), held_(std::exchange(other.held_, false)) {}

Turn::~Turn() { give_back(); }

void Turn::give_back() {
    if (!std::exchange(held_, false)) return;
    if (auto guard = ::varnex::updates::updates(app_)) guard->busy = false;
}

std::optional<Turn> take_turn(platform::App app) {
    std::filesystem::path updates_folder, settings_file;
    {
        auto guard = updates(app);
        if (!guard || !guard->folders || guard->busy) return std::nullopt;
        guard->busy = true;
        updates_folder = guard->folders->updates;
        settings_file = guard->folders->settings;
    }
    // Held from here, so even a failed read below gives the turn back. The settings file is
    // the user's and may be slow or hostile: it is read with the lock let go.
    Turn turn(app, std::move(updates_folder), {});
    auto choices = read_settings(app, settings_file);
    turn.offline = choices.offline;
    turn.mode = choices.mode;
    return turn;
}

void check(platform::App app, bool by_hand) {
    auto turn = take_turn(app);
    if (!turn) {
        tell(app);  // refused, or off: the page still hears where things stand
        return;
    }
    try {
        checked_turn(app, *turn, by_hand);
    } catch (const std::exception& failure) {
        // Out of memory deep in a transfer: a failed round, and the turn still comes back.
        log_line("error", std::string("check failed: ") + failure.what());
    }
    turn->give_back();
    tell(app);
}

}  // namespace varnex::updates
