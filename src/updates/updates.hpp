#pragma once
// The update service's record and the operations other parts of the shell call.
//
// One mutex guards the whole record. It is held only to copy or set a few fields: never across a
// file read (the settings file and the failed-install record are read after the lock is let go,
// since either may be slow or planted by someone else), the updater's network or disk work, a
// log line, a wait or a call into another part. So the exit, which takes it once, never waits
// long; it still gives up after `exit_patience`. The `busy` flag is the service's single turn:
// one check or download at a time, a second one refused rather than queued, and given back by
// the `Turn` that holds it on every way out.
//
// Threads: the background check thread, page-command tasks on the worker pool, the close
// handshake and, at exit, the main thread. Everything that talks to the updater blocks its caller
// and must not run on the main thread, except `at_exit`, which runs there after the event loop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "platform/locked.hpp"
#include "platform/updater/bundle.hpp"
#include "platform/updater/updater.hpp"
#include "src/settings/settings.hpp"

namespace varnex::updates {

// A downloaded and verified release waiting for exit.
struct Staged {
    platform::Release update;
    std::filesystem::path file;  // <version>.update in the updates folder
};

struct Folders {
    std::filesystem::path updates;   // <cache>/updates
    std::filesystem::path settings;  // <home>/ + the record's settings path
};

struct Updates {
    std::optional<std::uint64_t> checked;  // ms since the epoch when the last check ended
    std::optional<Folders> folders;        // absent: updates are off
    std::optional<platform::Release> available;
    std::optional<Staged> staged;
    bool blocked = false;
    bool busy = false;
    bool check_failed = false;
    bool downloading = false;
    bool restart = false;
    // The last fault logged for each file the state reads, so a page asking for the state in a
    // loop gets one line per fault, not one per read.
    std::string settings_fault;
    std::string failed_install_fault;
};

struct UpdateState {
    std::mutex mutex;
    Updates record;
};

// Locks UpdateState; empty when the record is not registered.
platform::Locked<Updates> updates(platform::App app);

// Logs `fault` (empty: the file is fine again) unless it is the one last logged for that file.
void tell_file_fault_once(platform::App app, std::string Updates::*last, const std::string& fault);

// The settings, with a fault logged once; never call it while holding the update lock.
settings::UpdateSettings read_settings(platform::App app, const std::filesystem::path& file);

// Withdraws a pending restart-for-update: the close ended with the window staying open.
void stays_open(platform::App app);

// ---- Logging: every line is "[Updates] " + text, level "info" or "error" ----
void log_line(std::string_view level, std::string_view text);
void log(std::string_view text);  // level "info"

// ---- The page's view ----
// {"status": ..., "version", "notes", "installFailed", "mode", "offline", "checked",
// "checkFailed"}, each member only when it applies. Keys sort in byte order.
nlohmann::json state(platform::App app);
// The state as compact JSON text; invalid UTF-8 from a manifest is replaced, never thrown.
std::string render(const nlohmann::json& state);
// Dispatches "varnex-update" with the state as detail to the window "main"; nothing without it.
void tell(platform::App app);

// ---- Page commands (src/main/page_commands turns them into the bridge's bodies) ----
nlohmann::json update_state(platform::App app);
// Blocks until the check, and any download it started, has finished. Never fails.
void update_check(platform::App app, bool by_hand);
// Fails with the failure text the page's call is rejected with, made by download_failure.
// Nothing available, or the turn taken: success, the page not told.
platform::Status update_download(platform::App app);
// Sets `restart`; update_restart then answers null and starts a close request.
void update_restart_flag(platform::App app);

// ---- Start-up, the turn, checks and downloads ----
inline constexpr std::chrono::seconds check_interval{86'400};
inline constexpr const char* failed_install_name = "install-failed.json";

// <bundle> when the executable is <bundle>/Contents/MacOS/<name>, the bundle's extension is
// "app" and all three folders exist: the updater's own rule, so the service and the updater agree.
// It is not the run mode, on purpose (platform/updater/bundle.hpp says why).
using platform::updater::bundle_of;

// Whether the bundle may be replaced: no "AppTranslocation" component, and a parent folder this
// process may write into, as `may_write` reports it (the real test is access(W_OK)).
bool replaceable(const std::filesystem::path& bundle,
                 const std::function<bool(const std::filesystem::path&)>& may_write);

// Enables the service (or logs why not), cleans the updates folder and starts the background
// rounds: a check at once on a worker of its own, and check_interval after each check ended a
// timer starts the next, for the life of the application. Never fails.
void start(platform::App app, const std::filesystem::path& settings_file);

// The single turn, held from take_turn until it is given back or destroyed: `busy` is cleared
// however its holder ends, an exception included, so no failure can keep checks away for good.
class Turn {
public:
    Turn(platform::App app, std::filesystem::path updates, settings::UpdateSettings choices);
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();

    // Clears `busy` now; later calls and the destructor do nothing.
    void give_back();

    std::filesystem::path updates;  // the updates folder
    bool offline = false;
    settings::Mode mode = settings::Mode::Install;

private:
    platform::App app_;
    bool held_ = true;
};
// Sets `busy`, then reads the settings with the lock let go; nothing when updates are off or the
// turn is taken.
std::optional<Turn> take_turn(platform::App app);

// One check, by hand or from the background loop; tells the page at its end, also when the turn
// was refused. Blocks until done.
void check(platform::App app, bool by_hand);

// A download's failure: "download not kept: <why>" with kind local when this machine could not
// store the file (the folder, the disk, memory), else "download refused: <why>" with kind other
// (the transfer, the signature, the updater's configuration).
platform::Error download_failure(platform::ErrorKind kind, const std::string& why);

// Downloads, verifies and stages the release as <updates>/<version>.update. Fails with the
// failure text. The caller holds the turn.
platform::Status fetch(platform::App app, const std::filesystem::path& updates_folder,
                       const platform::Release& release);

// ---- Exit ----
// Installs a staged release (recording a failure in install-failed.json) and, when the user asked
// for a restart, opens the application again. Main thread, after the event loop; never fails.
// If the record stays locked for `patience`, it logs that and does nothing.
inline constexpr std::chrono::milliseconds exit_patience{5000};
void at_exit(platform::App app);
void at_exit(platform::App app, std::chrono::milliseconds patience);

}  // namespace varnex::updates
