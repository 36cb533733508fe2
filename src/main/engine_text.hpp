#pragma once
// Text rules of the engine's output: UTF-8 validity, checked as bytes stream in (a line may be
// far larger than what is kept of it), the Unicode white space the readiness wait trims, and how
// a line the engine wrote is quoted in the log.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnex::engine {

// Incremental UTF-8 validation (the Unicode Standard's well-formed sequences: no overlongs, no
// surrogates, nothing beyond U+10FFFF).
class Utf8Check {
public:
    void feed(std::string_view bytes);
    // True when everything fed so far is well formed and no sequence is left open.
    bool complete() const { return !bad_ && need_ == 0; }
    bool failed() const { return bad_; }

private:
    bool bad_ = false;
    int need_ = 0;  // continuation bytes still expected
    std::uint8_t low_ = 0x80, high_ = 0xBF;  // range of the next continuation byte
};

bool is_utf8(std::string_view bytes);

// `text` without leading and trailing Unicode white space (the White_Space property: tab to
// carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// `bytes` in double quotes for a log line: at most `limit` bytes of it (cut at a character's
// start, "..." after the quote when cut), control characters, quotes, backslashes and bytes that
// are not UTF-8 escaped, so whatever the engine wrote stays on one readable line.
std::string quoted_excerpt(std::string_view bytes, std::size_t limit = 200);

}  // namespace varnex::engine
