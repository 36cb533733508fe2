#include "platform/linux/module_file.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace platform::linux_backend {

Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name) {
    std::string tried;
    for (const auto& candidate :
         {executable_folder / file_name, executable_folder / ".." / "Frameworks" / file_name}) {
        if (void* handle = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            using Stamp = const char* (*)();
            auto stamp = reinterpret_cast<Stamp>(::dlsym(handle, module_stamp_entry));
            if (stamp && std::strcmp(stamp(), VARNEX_BUILD_STAMP) == 0) return handle;
            // Loaded, so its constructors have run, but nothing of it is called: a module of
            // another build would take and hand back objects of other shapes.
            tried += std::string(tried.empty() ? "" : "; ") + candidate.string() +
                     ": a module of another build";
            continue;
        }
        if (const char* why = ::dlerror()) tried += std::string(tried.empty() ? "" : "; ") + why;
    }
    return fail(tried);
}

}  // namespace platform::linux_backend
