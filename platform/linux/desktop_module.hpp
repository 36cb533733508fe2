#pragma once
// The desktop backend (GTK, WebKitGTK and everything they pull in) is a module that the program
// loads only once it knows it will run: a second launch of a packaged copy hands over to the
// first without loading it, which is most of what such a launch would otherwise cost.
//
//   <executable's folder>/libvarnex-desktop.so               (development runs)
//   <bundle>/Contents/Frameworks/libvarnex-desktop.so        (packaged runs)

#include <optional>

#include "platform/platform.hpp"

namespace platform::linux_backend {

inline constexpr const char* desktop_module_file = "libvarnex-desktop.so";
inline constexpr const char* desktop_entry = "varnex_desktop_build_app";

// Makes the backend's process-wide choices (while no other thread runs) and builds the app.
using DesktopEntry = void (*)(AppSpec* description, std::optional<Result<App>>* out);

// True when a running copy with this application id took the hand-over: it was sent the
// activation, and this process has nothing more to do. False when no copy runs or the session
// bus cannot be asked; the toolkit's own registration then decides, races included.
bool hand_over_to_running_copy(const std::string& application_id);

}  // namespace platform::linux_backend
