// The entry point of the desktop module (desktop_module.hpp).
#include "platform/common/process.hpp"
#include "platform/linux/desktop_module.hpp"

extern "C" __attribute__((visibility("default"))) void varnex_desktop_build_app(
    platform::AppSpec* description, platform::linux_backend::Prelude* prelude,
    std::optional<platform::Result<platform::App>>* out) {
    // Must come before start_backend, whose argument moves the description away.
    platform::prepare_process(description->developer_tools);
    // Both pointed-to objects are left moved-from, so the caller must not read them again.
    out->emplace(
        platform::linux_backend::start_backend(std::move(*description), std::move(*prelude)));
}
