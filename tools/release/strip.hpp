#pragma once
// A release carries its programs without their debug information: stripped, they are a small
// part of the package's size. The symbols are kept beside the release, one file per program
// under .build-id/<first two hex digits>/<rest>.debug (the layout debuggers and crash tools look
// up by a program's build id), and each stripped program names its file in .gnu_debuglink.

#include <filesystem>

#include "platform/result.hpp"

namespace release {

// Copies `bundle` into `stage` (a folder of the same name inside it) with every ELF file that
// has debug information stripped (the others are copied as they are), and writes the symbols of
// those with a build id under `symbols` (which stays absent when none has). Returns the
// copy's path. binutils (objcopy, strip, readelf) do the work.
platform::Result<std::filesystem::path> stripped_copy(const std::filesystem::path& bundle,
                                                      const std::filesystem::path& stage,
                                                      const std::filesystem::path& symbols);

}  // namespace release
