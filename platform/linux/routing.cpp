// From the widgets to the core's handlers: the shell's page commands and own menu items.
#include <cstdio>

#include "platform/linux/linux_backend.hpp"

namespace platform::linux_backend {

bool LinuxBackend::dispatch(Call call) {
    if (!description_.commands) return false;
    return description_.commands(app(), std::move(call));
}

void LinuxBackend::menu_activated(const std::string& id) {
    if (!description_.menu_events) return;
    try {
        description_.menu_events(app(), id);
    } catch (...) {
        std::fputs("a menu handler ended with an exception\n", stderr);
    }
}

}  // namespace platform::linux_backend
