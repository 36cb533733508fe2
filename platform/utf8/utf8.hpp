#pragma once
// UTF-8 as the Unicode Standard's table of well-formed byte sequences has it: no overlongs, no
// surrogates, nothing above U+10FFFF. Repair follows the WHATWG decoder: each maximal subpart of
// an ill-formed sequence becomes one U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::utf8 {

struct Step {
    std::size_t length;  // bytes taken, at least 1
    bool valid;          // false: the bytes are a maximal subpart, to become one U+FFFD
};

// What a lead byte asks of the bytes after it: how many, and the range of the first one (the
// later ones are always 80..BF). `need` < 0: the byte never starts a sequence (80..C1, F5..FF).
struct Lead {
    int need;
    unsigned char low, high;
};

inline Lead lead_of(unsigned char b) {
    if (b < 0x80) return {0, 0x80, 0xBF};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};  // overlong below
    if (b == 0xED) return {2, 0x80, 0x9F};  // surrogates above
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};  // overlong below
    if (b == 0xF4) return {3, 0x80, 0x8F};  // above U+10FFFF
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    return {-1, 0, 0};
}

// The length of the well-formed sequence at `at` (< bytes.size()), or 0 when it is ill formed.
// Inline: JSON string scanning calls it for every non-ASCII character.
inline std::size_t well_formed_length(std::string_view bytes, std::size_t at) {
    auto lead = lead_of(static_cast<unsigned char>(bytes[at]));
    if (lead.need <= 0) return lead.need == 0 ? 1 : 0;
    auto length = static_cast<std::size_t>(lead.need) + 1;
    if (bytes.size() - at < length) return 0;
    auto first = static_cast<unsigned char>(bytes[at + 1]);
    if (first < lead.low || first > lead.high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        auto b = static_cast<unsigned char>(bytes[at + k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return length;
}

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

}  // namespace platform::utf8
