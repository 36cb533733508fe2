// The entry point of the desktop module (desktop_module.hpp).
#include "platform/common/process.hpp"
#include "platform/linux/desktop_module.hpp"
#include "platform/linux/xdg_environment.hpp"

extern "C" __attribute__((visibility("default"))) void varnex_desktop_build_app(
    platform::AppSpec* description, platform::linux_backend::Prelude* prelude,
    std::optional<platform::Result<platform::App>>* out) {
    platform::prepare_process();
    platform::linux_backend::make_xdg_folders_absolute();
    out->emplace(
        platform::linux_backend::start_backend(std::move(*description), std::move(*prelude)));
}
