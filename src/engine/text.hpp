#pragma once
// Text rules of the engine's output: the Unicode white space the readiness wait trims, and how
// a line the engine wrote is quoted in the log. UTF-8 validity is platform/utf8/utf8's.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnex::engine {

// `text` without leading and trailing Unicode white space (the White_Space property: tab to
// carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// `bytes` in double quotes for a log line: at most `limit` bytes of it (cut at a character's
// start, "..." after the quote when cut), control characters, quotes, backslashes and bytes that
// are not UTF-8 escaped, so whatever the engine wrote stays on one readable line.
std::string quoted_excerpt(std::string_view bytes, std::size_t limit = 200);

}  // namespace varnex::engine
