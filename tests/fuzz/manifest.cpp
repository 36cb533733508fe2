// The release manifest an endpoint answers with: a manifest taken is one the updater can act on.
#include "platform/updater/manifest.hpp"
#include "platform/updater/version.hpp"
#include "platform/url/url.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto release = platform::updater::parse_manifest(fuzz::text_of(data, size), "linux-x86_64");
    if (!release) return 0;
    fuzz::require(platform::updater::parse_version(release->version).has_value(),
                  "a manifest was taken with a version that is not semantic");
    // The scheme's case is the manifest's; what the address means is what counts.
    auto package = platform::url::parse(release->url);
    fuzz::require(package && package->protocol() == "https:" && !package->hostname().empty(),
                  "a manifest was taken with a package address that is not https");
    return 0;
}
