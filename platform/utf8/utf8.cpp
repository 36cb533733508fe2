/*
 * Checks, repairs and decodes UTF-8. step() judges one sequence by the rules of lead_of(), and
 * both the prefix scan and the lossy copy advance by the length it returns. Check applies the same
 * rules byte by byte, keeping its place between calls. decode() does not validate, so its text
 * must have passed a check or been repaired first.
 */
#include "platform/utf8/utf8.hpp"

#include <cstring>

namespace platform::utf8 {

// An offending byte is not counted, so it gets its own chance as a lead. For E2 82 41 the result
// is {2, false}, and the next call starts at 41.
Step step(std::string_view bytes, std::size_t at) {
    auto lead = lead_of(static_cast<unsigned char>(bytes[at]));
    if (lead.need < 0) return {1, false};
    unsigned char low = lead.low, high = lead.high;
    std::size_t length = 1;
    for (int k = 0; k < lead.need; ++k) {
        std::size_t i = at + length;
        if (i >= bytes.size()) return {length, false};
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < low || b > high) return {length, false};
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return {length, true};
}

std::size_t valid_prefix(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case for URLs.
        while (i + 8 <= n) {
            std::uint64_t w;
            // memcpy because s + i may be unaligned. The mask tests the top bit of each byte, so
            // byte order does not matter.
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        // The word loop can stop exactly at n, where s[i] would be out of range.
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        auto next = step(bytes, i);
        if (!next.valid) return i;
        i += next.length;
    }
    return n;
}

bool valid(std::string_view bytes) { return valid_prefix(bytes) == bytes.size(); }

// `run` marks the start of well-formed bytes not yet copied; they go out in one append when a bad
// sequence or the end is reached. For 61 FF 62 that is 61, then EF BF BD, then 62.
void append_lossy(std::string& out, std::string_view bytes) {
    std::size_t i = 0, run = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        auto next = step(bytes, i);
        if (next.valid) {
            i += next.length;
            continue;
        }
        out.append(bytes.data() + run, i - run);
        out.append("\xEF\xBF\xBD");
        i += next.length;
        run = i;
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

std::string lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    append_lossy(text, bytes);
    return text;
}

Point decode(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // Two comparisons are enough because well-formed text has no leads in 80..C1 or above F4.
    std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) return {0xFFFD, length};  // cut short: never read past the end
    if (lead < 0xE0) return {(char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
    if (lead < 0xF0)
        return {(char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F),
                3};
    // F0 9F 98 80 gives 0, 1F, 18 and 0 as payloads, which combine to U+1F600.
    return {(char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F),
            4};
}

// Failure is final: once bad_ is set, further bytes are ignored. After a piece ending in E2 82,
// need_ is 1, so the check is neither failed nor complete until a byte such as AC arrives.
void Check::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (bad_) return;
        auto b = static_cast<unsigned char>(c);
        if (need_ == 0) {
            auto lead = lead_of(b);
            if (lead.need < 0) {
                bad_ = true;
                return;
            }
            // An ASCII byte leaves this at 0, so the next byte is again read as a lead.
            need_ = lead.need;
            low_ = lead.low;
            high_ = lead.high;
        } else {
            if (b < low_ || b > high_) {
                bad_ = true;
                return;
            }
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
        }
    }
}

}  // namespace platform::utf8
