#pragma once
// Walking bytes that should be UTF-8 but may not be (file-system paths). The well-formed
// sequences are those of the Unicode Standard's table of well-formed byte sequences: no
// overlongs, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnex::utf8 {

struct Step {
    std::size_t length;  // bytes taken, at least 1
    bool valid;          // false: the bytes are a maximal subpart, to become one U+FFFD
};

// The sequence that starts at `at` (< bytes.size()).
Step step(std::string_view bytes, std::size_t at);

bool valid(std::string_view bytes);

// Every maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace varnex::utf8
