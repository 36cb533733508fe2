#pragma once
// A per-run file that becomes the process's standard error, with the run before it kept beside.

#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace platform::files {

// Creates `folder`, renames `current` to `previous`, puts a fresh regular file at `current` and
// makes it descriptor 2 (inheritable, so child processes write there too). Gives the path of the
// new file. Never writes through a link or into anything already at either name; when a fresh
// file cannot take the name (a folder holds it, say) it fails and standard error stays as it
// was. Once, before other threads write to standard error.
Result<std::filesystem::path> rotate_into_stderr(const std::filesystem::path& folder,
                                                 const std::string& current,
                                                 const std::string& previous);

}  // namespace platform::files
