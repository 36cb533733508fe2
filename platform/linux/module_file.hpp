#pragma once
// Opening one of the program's modules: beside the executable (a development build), then in
// the bundle's Contents/Frameworks. A module is never unloaded.

#include <filesystem>

#include "platform/result.hpp"

namespace platform::linux_backend {

// What every module exports (module_stamp.cpp): the stamp of the build it comes from.
inline constexpr const char* module_stamp_entry = "varnex_module_stamp";

// The dlopen handle of the first module found whose stamp is this program's, or an Error naming
// every place tried and why each failed.
Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name);

}  // namespace platform::linux_backend
