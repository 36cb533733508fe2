// The page's call arguments: the bridge's reader must take exactly the texts nlohmann's parser
// takes and build the same values, within the nesting bound.
#include <nlohmann/json.hpp>

#include "platform/page_wire/json_reader.hpp"
#include "platform/page_wire/page_wire.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    nlohmann::json ours;
    auto fault = platform::page_wire::read_json(text, platform::page_wire::max_depth, ours);
    // nlohmann's lexer reads a NUL byte as the end of the text; JSON never holds one raw.
    if (text.find('\0') != std::string_view::npos) {
        fuzz::require(fault != platform::page_wire::ReadFault::none,
                      "read_json took a raw NUL byte");
        return 0;
    }
    // accept() builds nothing and never recurses, whatever the nesting.
    bool theirs_accepts = nlohmann::json::accept(text);
    switch (fault) {
        case platform::page_wire::ReadFault::none:
            fuzz::require(theirs_accepts, "read_json took a text nlohmann refuses");
            fuzz::require(ours.dump() == nlohmann::json::parse(text).dump(),
                          "read_json built another value than nlohmann");
            break;
        case platform::page_wire::ReadFault::not_json:
            fuzz::require(!theirs_accepts, "read_json refused a text nlohmann takes");
            fuzz::require(ours.is_null(), "a refused text left a value behind");
            break;
        case platform::page_wire::ReadFault::too_deep:
            fuzz::require(ours.is_null(), "a too deep text left a value behind");
            break;
    }
    return 0;
}
