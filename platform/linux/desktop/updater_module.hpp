#pragma once
// The updater lives in a module of its own, loaded on first use. It brings libcurl and its TLS
// stack, whose loading and constructors cost the program about 17 ms before main on a path that
// never needs them; the first use is the update service's background check, off the main thread.
//
// The module is looked for beside the executable (a development build), then in the bundle's
// Contents/Frameworks. It is loaded once and never unloaded: objects it made (the updater and its
// deleter) live for the rest of the process.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/updater/updater.hpp"

namespace platform::linux_backend {

inline constexpr const char* updater_module_file = "libvarnex-updater.so";

// The module's entry points, exported with C linkage so dlsym finds them by these names.
extern "C" {
using MakeUpdaterEntry = void (*)(const UpdaterConfig& config, std::shared_ptr<Updater>& out);
using RelaunchEntry = void (*)(const std::filesystem::path& bundle, const std::string& executable,
                               const std::optional<std::vector<std::string>>& environment,
                               Status& out);
}
inline constexpr const char* make_updater_entry = "varnex_module_make_updater";
inline constexpr const char* relaunch_entry = "varnex_module_relaunch";

struct UpdaterModule {
    MakeUpdaterEntry make_updater;
    RelaunchEntry relaunch;
};

// Any thread. The first call loads the module; later calls give the same entry points, or the
// same error.
Result<UpdaterModule> updater_module(const std::filesystem::path& executable);

}  // namespace platform::linux_backend
