#include "platform/linux/module_file.hpp"

#include <dlfcn.h>

#include <string>

namespace platform::linux_backend {

Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name) {
    std::string tried;
    for (const auto& candidate :
         {executable_folder / file_name, executable_folder / ".." / "Frameworks" / file_name}) {
        if (void* handle = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL)) return handle;
        if (const char* why = ::dlerror()) tried += std::string(tried.empty() ? "" : "; ") + why;
    }
    return fail(tried);
}

}  // namespace platform::linux_backend
