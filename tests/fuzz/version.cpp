// Semantic versions and their precedence: two versions, one per line; the order is a total one.
#include "platform/updater/version.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::updater;
    auto text = fuzz::text_of(data, size);
    auto newline = text.find('\n');
    // Without a newline, substr gets npos as its length and takes the whole text, so one version
    // alone is still parsed and compared with itself.
    auto first = parse_version(without_v(text.substr(0, newline)));
    if (newline == std::string_view::npos) {
        if (first) fuzz::require(compare(*first, *first) == 0, "a version differs from itself");
        return 0;
    }
    auto second = parse_version(text.substr(newline + 1));
    if (!first || !second) return 0;
    auto forward = compare(*first, *second);
    auto backward = compare(*second, *first);
    // The two equalities also cover the greater case: if forward is above zero, backward may be
    // neither above zero nor equal to it, which leaves below.
    fuzz::require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0),
                  "precedence is not antisymmetric");
    return 0;
}
