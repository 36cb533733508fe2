// The URL parser: an input, and after the first newline an optional base. Whatever parses
// serialises to printable ASCII that parses back as itself.
#include "platform/url/url.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// Takes a URL that has already parsed and feeds its serialisation back through the parser without
// a base, so each href has to stand on its own as an absolute URL.
void check(const platform::url::Url& parsed) {
    // Where char is signed, a byte from 0x80 up is negative and fails the lower bound; where it is
    // unsigned, it fails the upper one.
    for (char c : parsed.href())
        fuzz::require(c >= 0x20 && c < 0x7F,
                      "a serialisation holds a byte outside printable ASCII");
    auto again = platform::url::parse(parsed.href());
    fuzz::require(again.has_value(), "a serialisation does not parse");
    fuzz::require(again->href() == parsed.href(), "a serialisation parses as another URL");
    // Equal hrefs alone would not show a parser that splits the same text at other places.
    fuzz::require(again->pathname() == parsed.pathname() && again->host() == parsed.host() &&
                      again->search() == parsed.search() && again->hash() == parsed.hash(),
                  "a serialisation parses with other components");
    (void)parsed.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    std::string_view input = text, base_text;
    bool with_base = false;
    if (auto newline = text.find('\n'); newline != std::string_view::npos) {
        input = text.substr(0, newline);
        base_text = text.substr(newline + 1);
        with_base = true;
    }
    std::optional<platform::url::Url> base;
    if (with_base) {
        base = platform::url::parse(base_text);
        if (base) check(*base);
    }
    // The base is null both when the input has no newline and when the base text does not parse;
    // the input must then be absolute to get past the next line.
    auto parsed = platform::url::parse(input, base ? &*base : nullptr);
    if (!parsed) return 0;
    check(*parsed);
    check(platform::url::with_query_pair(*parsed, input, base_text));
    return 0;
}
