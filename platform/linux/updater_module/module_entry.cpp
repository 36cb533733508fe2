// The entry points of libvarnex-updater.so (see updater_module.hpp): the real updater and the
// relaunch, behind C names.
#include "platform/linux/desktop/updater_module.hpp"

extern "C" {

__attribute__((visibility("default"))) void varnex_module_make_updater(
    const platform::UpdaterConfig& config, std::shared_ptr<platform::Updater>& out) {
    out = platform::make_updater(config);
}

__attribute__((visibility("default"))) void varnex_module_relaunch(
    const std::filesystem::path& bundle, const std::string& executable,
    const std::optional<std::vector<std::string>>& environment, platform::Status& out) {
    out = platform::relaunch(bundle, executable, environment);
}

}  // extern "C"
