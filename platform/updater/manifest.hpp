#pragma once
// The release manifest an endpoint answers with: "version", optional "notes" and "pub_date", and
// the package's "url" and "signature", either under "platforms"."<target>-<arch>" or at the top.

#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/updater/updater.hpp"

namespace platform::updater {

// Parses strictly; every shape fault is an error text naming the member. The version must be a
// semantic version (a leading "v" is dropped) and the package address must be https.
Result<Release> parse_manifest(std::string_view body, std::string_view platform_key);

}  // namespace platform::updater
