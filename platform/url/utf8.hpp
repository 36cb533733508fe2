#pragma once
// UTF-8 checking and repair the way the WHATWG UTF-8 decoder sees bytes: each maximal invalid
// subsequence becomes one U+FFFD.

#include <string>
#include <string_view>

namespace url::detail {

// Length of the longest prefix of `s` that is valid UTF-8.
size_t valid_utf8_prefix(std::string_view s);

// Appends `s` to `out` with every maximal invalid subsequence replaced by U+FFFD (EF BF BD).
void append_repaired_utf8(std::string& out, std::string_view s);

}  // namespace url::detail
