#pragma once
// The update service's record and the operations other parts of the shell call.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/platform.hpp"

namespace varnex::updates {

// A downloaded and verified release waiting for exit.
struct Staged {
    platform::Release update;
    std::filesystem::path file;  // <version>.update in the updates folder
};

struct Folders {
    std::filesystem::path updates;   // <cache>/updates
    std::filesystem::path settings;  // <home>/.varnex/settings.json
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
};

struct UpdateState {
    std::mutex mutex;
    Updates record;
};

struct UpdatesGuard {
    std::unique_lock<std::mutex> lock;
    Updates* record = nullptr;
    explicit operator bool() const { return record != nullptr; }
    Updates* operator->() const { return record; }
};
// Locks UpdateState; an empty guard when the record is not registered.
UpdatesGuard updates(platform::App app);

// Withdraws a pending restart-for-update: the close ended with the window staying open.
void stays_open(platform::App app);

}  // namespace varnex::updates
