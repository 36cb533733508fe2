#pragma once
// The percent-encode sets as byte tables, and the encoder that appends to an output buffer.
// Every set holds all bytes above 0x7E, so encoding UTF-8 byte by byte is the same as encoding
// code points: the parser never needs to decode to encode.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url::detail {

using EncodeSet = std::array<bool, 256>;

constexpr EncodeSet make_set(EncodeSet s, std::string_view extra) {
    for (char c : extra) s[static_cast<unsigned char>(c)] = true;
    return s;
}

constexpr EncodeSet c0_controls_and_above_tilde() {
    EncodeSet s{};
    for (int b = 0; b < 256; ++b) s[b] = b < 0x20 || b > 0x7E;
    return s;
}

inline constexpr EncodeSet c0_control_set = c0_controls_and_above_tilde();
inline constexpr EncodeSet fragment_set = make_set(c0_control_set, " \"<>`");
inline constexpr EncodeSet query_set = make_set(c0_control_set, " \"#<>");
inline constexpr EncodeSet special_query_set = make_set(query_set, "'");
inline constexpr EncodeSet path_set = make_set(query_set, "?^`{}");
inline constexpr EncodeSet userinfo_set = make_set(path_set, "/:;=@[\\]^|");
inline constexpr EncodeSet component_set = make_set(userinfo_set, "$%&+,");
inline constexpr EncodeSet form_urlencoded_set = make_set(component_set, "!'()~");

inline constexpr char hex_upper[] = "0123456789ABCDEF";

inline void append_encoded_byte(std::string& out, unsigned char b) {
    char t[3] = {'%', hex_upper[b >> 4], hex_upper[b & 15]};
    out.append(t, 3);
}

// Appends `s` to `out`, percent-encoding the bytes in `set`. Runs of plain bytes go in one append.
inline void append_encoded(std::string& out, std::string_view s, const EncodeSet& set) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !set[static_cast<unsigned char>(*p)]) ++p;
        if (p != run) out.append(run, static_cast<size_t>(p - run));
        while (p < end && set[static_cast<unsigned char>(*p)]) {
            append_encoded_byte(out, static_cast<unsigned char>(*p));
            ++p;
        }
    }
}

inline bool is_ascii_alpha(unsigned char c) {
    return static_cast<unsigned>((c | 0x20) - 'a') < 26u;
}
inline bool is_ascii_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
inline bool is_ascii_hex(unsigned char c) {
    return is_ascii_digit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}
inline unsigned char ascii_lower(unsigned char c) {
    return static_cast<unsigned>(c - 'A') < 26u ? static_cast<unsigned char>(c | 0x20) : c;
}
inline int hex_value(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace platform::url::detail
