#pragma once
// A small reader for the XML property lists a bundle carries (Contents/Info.plist): the string
// values of the top-level dictionary. Other value kinds are skipped, not interpreted.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::updater {

using PlistStrings = std::map<std::string, std::string>;

Result<PlistStrings> parse_plist_strings(std::string_view xml);
// A bundle's Info.plist is a few kilobytes; a larger or non-regular file, or a symlink, is refused.
inline constexpr std::size_t plist_limit = 1 << 20;
Result<PlistStrings> read_plist_strings(const std::filesystem::path& file);

}  // namespace platform::updater
