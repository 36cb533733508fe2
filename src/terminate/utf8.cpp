/*
 * Checks and repairs UTF-8 one sequence at a time. valid and lossy both advance by the length that
 * step reports, which is at least 1 even for bad bytes, so their loops end.
 */
#include "src/terminate/utf8.hpp"

namespace varnex::utf8 {

Step step(std::string_view bytes, std::size_t at) {
    // char may be signed, and without the cast bytes from 0x80 up would miss the range checks
    // below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned lead = byte(at);
    if (lead < 0x80) return {1, true};

    std::size_t need = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte; later ones are 80..BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong below
        if (lead == 0xED) high = 0x9F;  // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};  // 80..C1, F5..FF never start a sequence
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        std::size_t i = at + length;
        if (i >= bytes.size()) return {length, false};
        unsigned b = byte(i);
        unsigned lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
        // The offending byte is not counted, since it may start a sequence of its own: for E2 82
        // 41 the result is length 2, invalid, and the next step reads 41 as "A".
        if (b < lo || b > hi) return {length, false};
        ++length;
    }
    return {length, true};
}

bool valid(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        auto s = step(bytes, at);
        if (!s.valid) return false;
        at += s.length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string text;
    // Only a first guess: a lone bad byte grows to the three bytes of U+FFFD, so the text can end
    // up longer than the input.
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        auto s = step(bytes, at);
        if (s.valid)
            text.append(bytes.substr(at, s.length));
        else
            text += "\xEF\xBF\xBD";
        at += s.length;
    }
    return text;
}

}  // namespace varnex::utf8
