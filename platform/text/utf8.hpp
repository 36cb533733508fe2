#pragma once
// UTF-8 as the Unicode Standard's table of well-formed byte sequences has it: no overlongs, no
// surrogates, nothing above U+10FFFF. Repair follows the WHATWG decoder: each maximal subpart of
// an ill-formed sequence becomes one U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnex::utf8 {

struct Step {
    std::size_t length;  // bytes taken, at least 1
    bool valid;          // false: the bytes are a maximal subpart, to become one U+FFFD
};

// The sequence that starts at `at` (< bytes.size()).
Step step(std::string_view bytes, std::size_t at);

// Length of the longest prefix of `bytes` that is well formed.
std::size_t valid_prefix(std::string_view bytes);

bool valid(std::string_view bytes);

// Appends `bytes` to `out` with every maximal subpart of an ill-formed sequence as U+FFFD.
void append_lossy(std::string& out, std::string_view bytes);
std::string lossy(std::string_view bytes);

// The code point at `at` of text already known to be well formed, and how many bytes it takes
// (from the lead byte alone; a sequence cut short by the end reads as U+FFFD).
struct Point {
    char32_t code;
    std::size_t length;
};
Point decode(std::string_view well_formed, std::size_t at);

// Appends the UTF-8 bytes of `code`, a Unicode scalar value (at most U+10FFFF, no surrogate).
inline void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Validation of bytes that arrive in pieces; a sequence may span two pieces.
class Check {
public:
    void feed(std::string_view bytes);
    // True when everything fed so far is well formed and no sequence is left open.
    bool complete() const { return !bad_ && need_ == 0; }
    bool failed() const { return bad_; }

private:
    bool bad_ = false;
    int need_ = 0;                           // continuation bytes still expected
    std::uint8_t low_ = 0x80, high_ = 0xBF;  // range of the next continuation byte
};

}  // namespace varnex::utf8
