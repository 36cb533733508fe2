// From the widgets to the core's handlers: the page's grants (checked by the page transport on
// every call), the shell's page commands and own menu items.
#include <cstdio>
#include <utility>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/app_gtk.hpp"
#include "platform/linux/desktop/backend_log.hpp"

namespace platform::linux_backend {

Status LinuxBackend::add_capability(acl::Capability capability) {
    return access_.add(std::move(capability));
}

bool LinuxBackend::dispatch(Call call) {
    if (!description_.commands) return false;
    return description_.commands(app(), std::move(call));
}

void LinuxBackend::aside(std::function<void()> work, std::function<void()> done) {
    std::weak_ptr<LinuxBackend> weak = weak_from_this();
    bool queued = page_chores_.spawn([weak, work = std::move(work), done = std::move(done)] {
        work();
        if (!done) return;
        if (auto self = weak.lock())
            self->main_.post([weak, done] {
                if (weak.lock()) done();
            });
    });
    if (!queued) log_line("error", "a page-call chore was dropped: the pool is closed");
}

void LinuxBackend::menu_activated(const std::string& id) {
    if (!description_.menu_events) return;
    guarded("a menu handler", [&] { description_.menu_events(app(), id); });
}

}  // namespace platform::linux_backend
