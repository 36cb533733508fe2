/*
 * Checks, trims and quotes text as UTF-8. Utf8Check is a small state machine that carries its
 * state between calls to feed, and is_utf8 runs it once over a complete string. Trimming and
 * quoting both step by the length a lead byte announces. Trimming relies on its caller for valid
 * input, while quoting tests each multi-byte candidate with is_utf8 and so accepts arbitrary
 * bytes.
 */
#include "src/main/engine_text.hpp"

namespace varnex::engine {

// A character may be split between two calls, since need_ and the allowed range outlive the call.
// Failure is permanent: once bad_ is set, later bytes are not looked at.
void Utf8Check::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (bad_) return;
        auto b = static_cast<std::uint8_t>(c);
        if (need_ == 0) {
            if (b < 0x80) continue;
            // The range starts as that of an ordinary continuation byte and is narrowed below for
            // four lead bytes. E0 80 fails this way: E0 raises low_ to A0, and 80 lies under it.
            low_ = 0x80;
            high_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                need_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need_ = 2;
                if (b == 0xE0) low_ = 0xA0;   // no overlong three-byte forms
                if (b == 0xED) high_ = 0x9F;  // no surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                need_ = 3;
                if (b == 0xF0) low_ = 0x90;   // no overlong four-byte forms
                if (b == 0xF4) high_ = 0x8F;  // nothing beyond U+10FFFF
            } else {
                // Bytes 80 to BF are continuations without a lead, C0 and C1 could only begin
                // overlong forms, and F5 to FF begin nothing.
                bad_ = true;
            }
        } else {
            if (b < low_ || b > high_) {
                bad_ = true;
                return;
            }
            // Only the byte right after the lead has a narrowed range, so the full range returns
            // for the rest.
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
        }
    }
}

bool is_utf8(std::string_view bytes) {
    Utf8Check check;
    check.feed(bytes);
    return check.complete();
}

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Looks at the lead alone: a stray continuation byte such as 80 also yields 2, so the result means
// something only for valid text or once is_utf8 has confirmed the sequence.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Joins the payload bits without checking them. E2 80 83 gives 2000 + 0 + 3 in hex, which is
// U+2003, a space to is_unicode_space.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
        case 1: return byte(0);
        case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) |
                       (byte(2) & 0x3F);
        default: return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                        (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
        if (begin + length > text.size() || !is_unicode_space(decode_at(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Walks back over continuation bytes to the lead of the last character. Stopping at begin
        // keeps this loop out of what the first one removed, and text that is all white space ends
        // up empty.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_unicode_space(decode_at(text, start, end - start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string quoted_excerpt(std::string_view bytes, std::size_t limit) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t at = 0;
    while (at < bytes.size() && at < limit) {
        auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t length = sequence_length(byte);
        // An invalid sequence falls through and has only its first byte escaped, so reading
        // resumes at the very next byte.
        if (byte >= 0x80 && at + length <= bytes.size() && is_utf8(bytes.substr(at, length))) {
            // The limit counts input bytes, not the longer escaped output. With a limit of 200, a
            // two-byte character at 199 is left out whole.
            if (at + length > limit) break;
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
        ++at;
    }
    out += '"';
    if (at < bytes.size()) out += "...";
    return out;
}

}  // namespace varnex::engine
