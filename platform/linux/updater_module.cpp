/*
 * Loads the updater library on the first call and hands out its two entry points, keeping the
 * outcome for the rest of the process.
 */
#include "platform/linux/updater_module.hpp"

#include <dlfcn.h>

#include <mutex>

namespace platform::linux_backend {

Result<UpdaterModule> updater_module(const std::filesystem::path& executable) {
    static std::mutex mutex;
    static std::optional<Result<UpdaterModule>> loaded;
    std::lock_guard lock(mutex);
    // A failure is kept as well: later calls repeat it without another load, whatever path they
    // pass.
    if (loaded) return *loaded;

    auto folder = executable.parent_path();
    std::string tried;
    void* handle = nullptr;
    // For X.app/Contents/MacOS/x the second candidate lies in X.app/Contents/Frameworks.
    for (const auto& candidate :
         {folder / updater_module_file, folder / ".." / "Frameworks" / updater_module_file}) {
        handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        if (const char* why = ::dlerror()) tried += std::string(tried.empty() ? "" : "; ") + why;
    }
    if (!handle) {
        loaded = Result<UpdaterModule>(fail("the updater module could not be loaded: " + tried));
        return *loaded;
    }
    // The handle is never closed, so these pointers stay valid.
    auto make = reinterpret_cast<MakeUpdaterEntry>(::dlsym(handle, make_updater_entry));
    auto relaunch = reinterpret_cast<RelaunchEntry>(::dlsym(handle, relaunch_entry));
    if (!make || !relaunch)
        loaded = Result<UpdaterModule>(fail("the updater module lacks its entry points"));
    else
        loaded = Result<UpdaterModule>(UpdaterModule{make, relaunch});
    return *loaded;
}

}  // namespace platform::linux_backend
