#pragma once
// The few file operations of the update service, with the operating system's error text as
// the failure message.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varnex::updates::files {

std::string os_error(int error_number);

// The whole file; fails for a folder or anything that cannot be read to its end.
platform::Result<std::string> read_text(const std::filesystem::path& file);

// Opens the file and reads its first byte (an empty file is fine).
platform::Status readable(const std::filesystem::path& file);

// Writes the text beside the target, then renames it over the target: a reader sees the old
// content or the new, never half of it.
platform::Status write_replacing(const std::filesystem::path& target, std::string_view text);

// Deletes a file (never a folder); failures are ignored.
void remove_quietly(const std::filesystem::path& file);

}  // namespace varnex::updates::files
