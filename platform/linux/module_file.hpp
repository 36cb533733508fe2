#pragma once
// Opening one of the program's modules: beside the executable (a development build), then in
// the bundle's Contents/Frameworks. A module is never unloaded.

#include <filesystem>

#include "platform/result.hpp"

namespace platform::linux_backend {

// The dlopen handle, or an Error naming every place tried and why each failed.
Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name);

}  // namespace platform::linux_backend
