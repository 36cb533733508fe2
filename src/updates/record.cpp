#include "src/updates/updates.hpp"

namespace varnex::updates {

UpdatesGuard updates(platform::App app) {
    auto state = app.state<UpdateState>();
    if (!state) return {};
    return {std::unique_lock(state->mutex), &state->record};
}

void stays_open(platform::App app) {
    if (auto guard = updates(app)) guard->restart = false;
}

}  // namespace varnex::updates
