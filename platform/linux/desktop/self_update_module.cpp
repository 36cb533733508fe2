// The updater facility and the relaunch after an install, both from the updater module. The
// configuration and the bundle's rules are every backend's (platform/updater/configuration.hpp,
// bundle.hpp).
#include "platform/linux/desktop/self_update_module.hpp"
#include "app-record/record.hpp"
#include "platform/linux/desktop/updater_module.hpp"
#include "platform/updater/bundle.hpp"
#include "platform/updater/configuration.hpp"

namespace platform::linux_backend {

Result<std::shared_ptr<Updater>> ModuleSelfUpdate::updater() {
    auto executable = folders_.executable_path();
    if (!executable) return fail("the running executable's path is unknown");
    std::lock_guard lock(mutex_);
    if (!updater_) {
        auto module = updater_module(*executable);
        if (!module) return module.error();
        module->make_updater(platform::updater::updater_config(record_, *executable), updater_);
        if (!updater_) return fail("the updater module made no updater");
    }
    return updater_;
}

Status ModuleSelfUpdate::relaunch(const std::filesystem::path& bundle) {
    auto executable = folders_.executable_path();
    if (!executable) return fail("the running executable's path is unknown");
    auto module = updater_module(*executable);
    if (!module) return module.error();
    // The bundle's Info.plist names what to start; the running executable's name is the
    // fallback.
    std::string name = platform::updater::executable_name(*executable);
    // The environment the program started with: the new copy makes the backend's own choices
    // (the renderer) afresh instead of taking them for the user's.
    Status status;
    module->relaunch(bundle, name, launch_environment_, status);
    return status;
}

}  // namespace platform::linux_backend
