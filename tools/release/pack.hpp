#pragma once
// Writes a bundle folder as a tar.gz holding one `<Name>.app` folder: modes kept, symlinks stored
// as symlinks, entries in a stable order, no owner names.

#include <filesystem>

#include "platform/result.hpp"

namespace release {

platform::Status write_package(const std::filesystem::path& bundle,
                               const std::filesystem::path& package);

}  // namespace release
