#pragma once
// The rules for the program's folders that need no toolkit, shared by the backend (folders_xdg.cpp)
// and by the early start before the module loads (early_start.cpp), so the two always name the
// same folders. Nothing here makes a folder.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace platform::linux_backend {

// A folder named by an environment value, absolute (a relative value is taken from the working
// folder) and normal, without a trailing separator. None for an empty value or when the working
// folder is gone.
std::optional<std::filesystem::path> absolute_folder(const char* value);

// The bundle id's folder in an XDG base folder: the variable made absolute (a relative value is
// taken from the working folder, as a relative HOME is), else home / fallback. None when the
// home folder is unknown and the variable gives no path.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback,
                                                const std::optional<std::filesystem::path>& home,
                                                const std::string& bundle_id);

// The bundle id's cache folder: xdg_folder for XDG_CACHE_HOME and ".cache".
std::optional<std::filesystem::path> cache_folder(const std::optional<std::filesystem::path>& home,
                                                  const std::string& bundle_id);

// Where a packaged run keeps its log: the bundle id's XDG state folder, "logs" in it.
Result<std::filesystem::path> log_folder(const std::optional<std::filesystem::path>& home,
                                         const std::string& bundle_id);

}  // namespace platform::linux_backend
