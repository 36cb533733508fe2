// The updater facility, configured from the application record, and the relaunch after an
// install. Both come from the updater module (updater_module.hpp) and need the bundle the
// running executable sits in (<bundle>/Contents/MacOS/<exe>).
#include "platform/linux/linux_backend.hpp"
#include "platform/linux/updater_module.hpp"

namespace platform::linux_backend {
namespace {

std::filesystem::path bundle_of(const std::filesystem::path& executable) {
    auto macos = executable.parent_path();
    auto contents = macos.parent_path();
    auto bundle = contents.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app")
        return {};
    return bundle;
}

}  // namespace

Result<std::shared_ptr<Updater>> LinuxBackend::updater() {
    auto executable = executable_path();
    if (!executable) return fail("the running executable's path is unknown");
    std::lock_guard lock(mutex_);
    if (!updater_) {
        auto module = updater_module(*executable);
        if (!module) return module.error();
        UpdaterConfig config;
        const auto& settings = description_.record.updater;
        config.endpoints = settings.endpoints;
        config.pubkey = settings.pubkey;
        config.require_signed_version = settings.require_signed_version;
        config.ca_file = settings.ca_file;
        config.unpacked_limit = settings.unpacked_limit;
        config.unpacked_entries_limit = settings.unpacked_entries_limit;
        config.current_version = description_.record.version;
        config.bundle = bundle_of(*executable);
        module->make_updater(config, updater_);
        if (!updater_) return fail("the updater module made no updater");
    }
    return updater_;
}

Status LinuxBackend::relaunch(const std::filesystem::path& bundle) {
    auto executable = executable_path();
    if (!executable) return fail("the running executable's path is unknown");
    auto module = updater_module(*executable);
    if (!module) return module.error();
    // The bundle's Info.plist names what to start; the running executable's name is the
    // fallback. After an install the running file is unlinked and /proc/self/exe names it with
    // this marker.
    std::string name = executable->filename().string();
    constexpr std::string_view deleted = " (deleted)";
    if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    // The environment the program started with: the new copy makes the backend's own choices
    // (the renderer) afresh instead of taking them for the user's.
    Status status;
    module->relaunch(bundle, name, description_.launch_environment, status);
    return status;
}

}  // namespace platform::linux_backend
