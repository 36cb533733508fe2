/*
 * Resolves the updater module's two entry points and keeps the first outcome, success or failure,
 * for the rest of the process.
 */
#include "platform/linux/desktop/updater_module.hpp"

#include <dlfcn.h>

#include <mutex>

#include "platform/linux/common/module_file.hpp"

namespace platform::linux_backend {

Result<UpdaterModule> updater_module(const std::filesystem::path& executable) {
    static std::mutex mutex;
    // A stored failure is never retried, and `executable` matters only in the first call.
    static std::optional<Result<UpdaterModule>> loaded;
    // Held through the load, so a concurrent first caller waits and then takes the stored result.
    std::lock_guard lock(mutex);
    if (loaded) return *loaded;

    auto opened = open_module(executable.parent_path(), updater_module_file);
    if (!opened) {
        loaded = Result<UpdaterModule>(
            fail("the updater module could not be loaded: " + opened.error().message));
        return *loaded;
    }
    void* handle = opened.value();
    auto make = reinterpret_cast<MakeUpdaterEntry>(::dlsym(handle, make_updater_entry));
    auto relaunch = reinterpret_cast<RelaunchEntry>(::dlsym(handle, relaunch_entry));
    // One missing symbol fails both, so callers need no null check on either pointer.
    if (!make || !relaunch)
        loaded = Result<UpdaterModule>(fail("the updater module lacks its entry points"));
    else
        loaded = Result<UpdaterModule>(UpdaterModule{make, relaunch});
    return *loaded;
}

}  // namespace platform::linux_backend
