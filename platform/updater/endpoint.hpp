#pragma once
// Update endpoint addresses: the markers a manifest address may carry, and the https-only rule
// that holds for endpoints, redirects and package addresses alike.

#include <string>
#include <string_view>

namespace platform::updater {

struct EndpointValues {
    std::string current_version;
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", also in their
// percent-encoded forms ("%7B%7Btarget%7D%7D", hex digits in either case). Values are
// percent-encoded where they hold anything beyond URL-safe characters.
std::string fill_markers(std::string_view address, const EndpointValues& values);

// True for an address written as "https://" (in any case) that the URL parser reads as an https
// address with a host.
bool is_https(std::string_view address);

}  // namespace platform::updater
