#include "platform/url/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace url::detail {

namespace {

// Length of the valid sequence starting at s[i], or 0 when the sequence is invalid. On 0,
// `bad` receives how many bytes form the maximal invalid subpart (at least 1).
size_t sequence_length(const unsigned char* s, size_t n, size_t i, size_t& bad) {
    unsigned char b = s[i];
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= n) { bad = k; return 0; }
        unsigned char c = s[i + k];
        if (c < lo || c > hi) { bad = k; return 0; }
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

}  // namespace

size_t valid_utf8_prefix(std::string_view sv) {
    const auto* s = reinterpret_cast<const unsigned char*>(sv.data());
    size_t n = sv.size(), i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case for URLs.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) { ++i; continue; }
        size_t bad = 0;
        size_t len = sequence_length(s, n, i, bad);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

void append_repaired_utf8(std::string& out, std::string_view sv) {
    const auto* s = reinterpret_cast<const unsigned char*>(sv.data());
    size_t n = sv.size(), i = 0, run = 0;
    while (i < n) {
        if (s[i] < 0x80) { ++i; continue; }
        size_t bad = 0;
        size_t len = sequence_length(s, n, i, bad);
        if (len) { i += len; continue; }
        out.append(sv.data() + run, i - run);
        out.append("\xEF\xBF\xBD");
        i += bad;
        run = i;
    }
    out.append(sv.data() + run, n - run);
}

}  // namespace url::detail
