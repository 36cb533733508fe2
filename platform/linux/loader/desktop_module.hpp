#pragma once
// The desktop backend (GTK, WebKitGTK and everything they pull in) is a module that the program
// loads only once it knows it will run: a second launch of a packaged copy hands over to the
// first without loading it, which is most of what such a launch would otherwise cost.
//
//   <executable's folder>/libvarnex-desktop.so               (development runs)
//   <bundle>/Contents/Frameworks/libvarnex-desktop.so        (packaged runs)
//
// Before the module loads, the program settles the single-instance question (instance_claim.cpp)
// and runs the application's early hook, so the engine starts while the toolkit loads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace platform::linux_backend {

inline constexpr const char* desktop_module_file = "libvarnex-desktop.so";
inline constexpr const char* desktop_entry = "varnex_desktop_build_app";

enum class Claim {
    unknown,      // the session bus could not be asked: the toolkit's registration decides
    ours,         // this copy holds the application id: it is the one that runs
    handed_over,  // another copy holds it and was sent the activation: this one ends
};

struct InstanceClaim {
    Claim outcome = Claim::unknown;
    // Ours: closes the connection that holds the name, once the application has taken it over.
    std::function<void()> release;
};

// Asks the session bus for the application id (instance_claim.cpp). Main thread, before any
// other thread exists.
InstanceClaim claim_instance(const std::string& application_id);

// What the program settled before the module loaded.
struct Prelude {
    // Set when this copy holds the application id through the claim: the application takes the
    // name over, then calls it.
    std::function<void()> release_claim;
    // The program's log-line writer: the module's lines are counted with the program's own, in
    // one place, rather than by a second copy of the writer inside the module.
    void (*log_line)(std::string_view level, std::string_view text) = nullptr;
};

// Makes the backend's process-wide choices (while no other thread runs) and builds the app.
// C++ objects cross here, as they do on every later call through the seam's virtual operations:
// the module is built with the program, by the same compiler and against the one libstdc++ the
// process loads, and is looked for only beside the program or in its bundle.
using DesktopEntry = void (*)(AppSpec* description, Prelude* prelude,
                              std::optional<Result<App>>* out);

// The module's half of build_app: makes the backend and starts it (app_gtk.cpp).
Result<App> start_backend(AppSpec description, Prelude prelude);

// The early hook's answers before the toolkit loads: the log folder on the home folder the
// backend's own home_dir() gives (HOME, else the account's), by the backend's rule; the running
// executable.
EarlyStart early_start(const std::string& bundle_id);

}  // namespace platform::linux_backend
