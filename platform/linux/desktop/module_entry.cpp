// The entry point of the desktop module (desktop_module.hpp).
#include "platform/common/process.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/xdg_environment.hpp"
#include "platform/linux/loader/desktop_module.hpp"
#include "platform/log_line/log_line.hpp"

// Prepares the process and then starts the backend, leaving its result in `out`. Log forwarding is
// set up while `prelude` is still whole; start_backend then receives both arguments as rvalues, so
// the caller must treat their contents as used up.
extern "C" __attribute__((visibility("default"))) void varnex_desktop_build_app(
    platform::AppSpec* description, platform::linux_backend::Prelude* prelude,
    std::optional<platform::Result<platform::App>>* out) {
    platform::prepare_process(description->developer_tools);
    platform::linux_backend::make_xdg_folders_absolute();
    platform::log_line::forward_to(prelude->log_line);
    platform::linux_backend::route_toolkit_messages();
    out->emplace(
        platform::linux_backend::start_backend(std::move(*description), std::move(*prelude)));
}
