/*
 * Trims Unicode white space off both ends of a line, and turns raw bytes into a short quoted
 * string for the log. Trimming yields a view into the caller's buffer, which must outlive it;
 * quoting builds a new string.
 */
#include "src/engine/text.hpp"

#include "platform/utf8/utf8.hpp"

namespace varnex::engine {

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto point = platform::utf8::decode(text, begin);
        // A length running past the end stops the trim, so `begin` stays within the range substr
        // accepts.
        if (begin + point.length > text.size() || !is_unicode_space(point.code)) break;
        begin += point.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes (10xxxxxx) to the character's first byte: for U+3000,
        // E3 80 80, `start` moves back two bytes and the cut removes three.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_unicode_space(platform::utf8::decode(text, start).code)) break;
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
        auto next = platform::utf8::step(bytes, at);
        // Valid ASCII goes on to the branches below, since quotes and control characters need
        // escaping.
        if (byte >= 0x80 && next.valid) {
            std::size_t length = next.length;
            // With limit 200, a two-byte character at 199 is left out whole.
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
