#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]) and their precedence: numbers compare as
// numbers (1.5.0 < 1.41.0), a pre-release sorts below its release, build metadata is ignored.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::updater {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated identifiers, empty for a release
    std::string build;             // kept for display only
};

// Strict: no leading zeros, no empty identifiers. A leading "v" is not accepted here.
std::optional<Version> parse_version(std::string_view text);

std::strong_ordering compare(const Version& a, const Version& b);

// The manifest may write "v1.42.0"; the rest of the system sees "1.42.0".
std::string_view without_v(std::string_view text);

}  // namespace platform::updater
