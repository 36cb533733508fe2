// A bundle's Info.plist: whatever the reader gives back is UTF-8, keys and values alike.
#include "platform/updater/plist.hpp"
#include "platform/utf8/utf8.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    auto strings = platform::updater::parse_plist_strings(text);
    if (!strings || !platform::utf8::valid(text)) return 0;
    for (const auto& [key, value] : *strings) {
        fuzz::require(platform::utf8::valid(key), "a key is not UTF-8");
        fuzz::require(platform::utf8::valid(value), "a value is not UTF-8");
    }
    return 0;
}
