/*
 * Finds the stretches of a string that can be copied unchanged, and uses them to write JSON
 * strings. plain_run tests eight bytes at once and goes byte by byte, or character by character,
 * where a word fails; append_quoted copies each run whole and escapes the single byte that stopped
 * it.
 */
#include "platform/page_wire/json_text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/utf8/utf8.hpp"

namespace platform::page_wire {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// No byte of `w` is 0x80 or above, below 0x20, a quote or a backslash.
bool plain_word(std::uint64_t w) {
    // A byte below 0x20 borrows and gets its high bit set: 0x0A - 0x20 gives 0xEA. Borrows start
    // only at a byte that is itself flagged, so the answer for the whole word is exact.
    std::uint64_t control = (w - ones * 0x20) & ~w;
    // The xor turns a quote into zero, the one value below 0x80 whose high bit the subtraction
    // sets.
    std::uint64_t quote = w ^ (ones * '"');
    quote = (quote - ones) & ~quote;
    std::uint64_t backslash = w ^ (ones * '\\');
    backslash = (backslash - ones) & ~backslash;
    return ((w | control | quote | backslash) & highs) == 0;
}

}  // namespace

const char* plain_run(const char* p, const char* end) {
    for (;;) {
        while (end - p >= 8) {
            std::uint64_t w;
            // Copied because `p` may not be aligned for a 64-bit read.
            std::memcpy(&w, p, 8);
            if (!plain_word(w)) break;
            p += 8;
        }
        if (p == end) return p;
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\') return p;
            ++p;
            continue;
        }
        std::size_t length = utf8::well_formed_length({p, static_cast<std::size_t>(end - p)}, 0);
        if (!length) return p;
        p += length;
    }
}

bool append_quoted(std::string& out, std::string_view text) {
    std::size_t before = out.size();
    out.reserve(before + text.size() + 2);
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        const char* run = plain_run(p, end);
        out.append(p, run);
        if (run == end) break;
        auto c = static_cast<unsigned char>(*run);
        p = run + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // plain_run stops at such a byte only when the UTF-8 is malformed.
                if (c >= 0x80) {
                    out.resize(before);
                    return false;
                }
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
        }
    }
    out.push_back('"');
    return true;
}

}  // namespace platform::page_wire
