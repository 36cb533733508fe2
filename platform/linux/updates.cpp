// The updater facility, configured from the application record, and the relaunch after an
// install. Both need the bundle the running executable sits in (<bundle>/Contents/MacOS/<exe>).
#include "platform/linux/linux_backend.hpp"

namespace platform::linux_backend {
#ifdef VARNEX_HAVE_UPDATER
namespace {

std::filesystem::path bundle_of(const std::optional<std::filesystem::path>& executable) {
    if (!executable) return {};
    auto macos = executable->parent_path();
    auto contents = macos.parent_path();
    auto bundle = contents.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app")
        return {};
    return bundle;
}

}  // namespace
#endif

Result<std::shared_ptr<Updater>> LinuxBackend::updater() {
#ifdef VARNEX_HAVE_UPDATER
    std::lock_guard lock(mutex_);
    if (!updater_) {
        UpdaterConfig config;
        const auto& settings = spec_.record.updater;
        config.endpoints = settings.endpoints;
        config.pubkey = settings.pubkey;
        config.require_signed_version = settings.require_signed_version;
        config.ca_file = settings.ca_file;
        config.current_version = spec_.record.version;
        config.bundle = bundle_of(executable_path());
        updater_ = make_updater(std::move(config));
    }
    return updater_;
#else
    return fail("no updater in this build");  // temporary, until the updater joins the build
#endif
}

Status LinuxBackend::relaunch(const std::filesystem::path& bundle) {
#ifdef VARNEX_HAVE_UPDATER
    auto executable = executable_path();
    if (!executable) return fail("the running executable's path is unknown");
    return platform::relaunch(bundle, executable->filename().string());
#else
    (void)bundle;
    return fail("no relaunch in this build");  // temporary, until the updater joins the build
#endif
}

}  // namespace platform::linux_backend
