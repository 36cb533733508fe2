/*
 * Turns the host text of a URL into its normalized form and appends it to the caller's buffer.
 * append_host chooses between a bracketed IPv6 address, an opaque host for non-special schemes and
 * a domain for special ones. A domain is percent-decoded, then lowercased or converted to ASCII
 * directly in the buffer, where finish_domain checks it and rewrites it if it is really an IPv4
 * address. A false result can leave part of a host in the buffer, so the caller must discard or
 * truncate it.
 */
#include "platform/url/host.hpp"

#include "platform/url/encode_sets.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::url::detail {

namespace {

constexpr std::array<bool, 256> make_forbidden(bool domain) {
    std::array<bool, 256> t{};
    // The length is given explicitly because the literal begins with a NUL, at which a string_view
    // made from the bare pointer would end.
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
        t[static_cast<unsigned char>(c)] = true;
    if (domain) {
        for (int b = 0; b < 0x20; ++b) t[b] = true;
        // Domains are tested after percent-decoding, so a percent sign still present is a
        // malformed or doubly encoded escape.
        t['%'] = true;
        t[0x7F] = true;
    }
    return t;
}
constexpr auto forbidden_host = make_forbidden(false);
constexpr auto forbidden_domain = make_forbidden(true);

bool has_any(std::string_view s, const std::array<bool, 256>& table) {
    for (unsigned char c : s)
        if (table[c]) return true;
    return false;
}

// The IPv4 number parser. Values beyond 2^32 saturate: they only need to be seen as too large.
bool parse_ipv4_number(std::string_view s, uint64_t& value) {
    if (s.empty()) return false;
    unsigned radix = 10;
    // The prefix selects the radix: "0x1F" is 31, "010" is 8 and "09" fails. A bare "0x" leaves no
    // digits and counts as 0, while a lone "0" stays decimal.
    if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    uint64_t v = 0;
    for (unsigned char c : s) {
        unsigned d;
        if (radix == 16) {
            if (!is_ascii_hex(c)) return false;
            d = static_cast<unsigned>(hex_value(c));
        } else {
            if (!is_ascii_digit(c)) return false;
            d = c - '0';
            if (d >= radix) return false;
        }
        v = v * radix + d;
        // Capping after each digit keeps the next step below 2^45, so input of any length cannot
        // wrap round to a small, valid-looking value.
        if (v > (uint64_t{1} << 40)) v = uint64_t{1} << 40;
    }
    value = v;
    return true;
}

bool percent_decode_needed(std::string_view s) { return s.find('%') != std::string_view::npos; }

void percent_decode(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // An incomplete or non-hex escape is copied unchanged; "%41" becomes the byte 65, "A".
        if (c == '%' && i + 2 < s.size() && is_ascii_hex(s[i + 1]) && is_ascii_hex(s[i + 2])) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

// ASCII domains skip UTS 46 unless a label carries the "xn--" prefix, which must be validated.
bool needs_uts46(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    size_t label = 0;
    // Only label starts are tested, so "axn--b" does not match. The bound guarantees the four
    // bytes read below.
    while (label + 4 <= s.size()) {
        if ((s[label] | 0x20) == 'x' && (s[label + 1] | 0x20) == 'n' && s[label + 2] == '-' &&
            s[label + 3] == '-')
            return true;
        size_t dot = s.find('.', label);
        if (dot == std::string_view::npos) break;
        label = dot + 1;
    }
    return false;
}

// Finishes a domain that sits at out[start..]: the forbidden check, then IPv4.
bool finish_domain(std::string& out, size_t start) {
    // This view points into out, so the address must be fully parsed before the resize below cuts
    // the text away.
    std::string_view d(out.data() + start, out.size() - start);
    if (d.empty() || has_any(d, forbidden_domain)) return false;
    if (!ends_in_a_number(d)) return true;
    uint32_t address;
    if (!parse_ipv4(d, address)) return false;
    out.resize(start);
    append_ipv4(out, address);
    return true;
}

}  // namespace

// Ignores one trailing dot and looks at the last label. All digits count even when they are no
// valid number: "a.09" answers true, so finish_domain then rejects it as a bad address.
bool ends_in_a_number(std::string_view s) {
    if (s.empty()) return false;
    if (s.back() == '.') s.remove_suffix(1);
    size_t dot = s.rfind('.');
    std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (unsigned char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
    uint64_t ignored;
    // The label is not all digits here, so only the "0x" form can still succeed.
    return parse_ipv4_number(last, ignored);
}

// Accepts one to four parts; the last one fills all bytes the others leave. address is written
// only on success.
bool parse_ipv4(std::string_view s, uint32_t& address) {
    if (!s.empty() && s.back() == '.' && s.size() > 1) s.remove_suffix(1);
    uint64_t numbers[4];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view part =
            s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        // Tested before the store, so a fifth part cannot write past the array.
        if (count == 4) return false;
        if (!parse_ipv4_number(part, numbers[count])) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return false;
    uint64_t last = numbers[count - 1];
    // With two parts the last may use three bytes, so it must be below 2^24; with four parts it
    // must be below 256.
    if (last >= (uint64_t{1} << (8 * (5 - count)))) return false;
    uint64_t v = last;
    // For "127.1" this adds 127 << 24 to 1, giving 2130706433, which is 127.0.0.1.
    for (size_t i = 0; i + 1 < count; ++i) v += numbers[i] << (8 * (3 - i));
    address = static_cast<uint32_t>(v);
    return true;
}

void append_ipv4(std::string& out, uint32_t a) {
    char buf[16];
    char* p = buf;
    for (int i = 3; i >= 0; --i) {
        unsigned n = (a >> (8 * i)) & 255;
        if (n >= 100) *p++ = static_cast<char>('0' + n / 100);
        if (n >= 10) *p++ = static_cast<char>('0' + n / 10 % 10);
        *p++ = static_cast<char>('0' + n % 10);
        if (i) *p++ = '.';
    }
    out.append(buf, static_cast<size_t>(p - buf));
}

// Fills the pieces from the left and remembers in compress where "::" stood; the pieces after it
// are moved to the right end at the close. On failure address may be partly filled.
bool parse_ipv6(std::string_view s, uint16_t (&address)[8]) {
    for (auto& piece : address) piece = 0;
    const size_t n = s.size();
    size_t p = 0;
    int piece_index = 0;
    int compress = -1;
    // Gives -1 past the end, so the look-ahead below needs no bounds checks of its own.
    auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(s[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(p) != -1) {
        if (piece_index == 8) return false;
        // The colon after a piece was already consumed, so another one here means "::". A second
        // "::" would be ambiguous and fails.
        if (at(p) == ':') {
            if (compress != -1) return false;
            ++p;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
            value =
                value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return false;
            // The digits just read as hex were the first decimal number of an embedded IPv4
            // address, so step back and read them again.
            p -= length;
            // The IPv4 part fills two pieces, so it can start at index 6 at the latest.
            if (piece_index > 6) return false;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return false;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return false;
                while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return false;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return false;
                    ++p;
                }
                // Two decimal numbers share one piece: 192 and then 168 give 0xC0A8. The index
                // therefore advances after the second and fourth number only.
                address[piece_index] =
                    static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return false;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", promises a piece that never comes.
            if (at(p) == -1) return false;
        } else if (at(p) != -1) {
            return false;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        // For "1::2" compress is 2 and one piece follows it, so address[2] trades places with
        // address[7] and zeros remain between. Going from the right keeps the order of the moved
        // pieces.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return false;
    }
    return true;
}

void append_ipv6(std::string& out, const uint16_t (&a)[8]) {
    // The first longest run of two or more zero pieces is compressed.
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    out.push_back('[');
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // A preceding piece has already written its own colon, so one more completes "::"; at
            // the start both are needed.
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        char buf[4];
        int len = 0;
        unsigned v = a[i];
        // Digits come out lowest first and are written in reverse. The loop runs at least once, so
        // a zero piece prints "0".
        do {
            buf[len++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        while (len) out.push_back(buf[--len]);
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

bool append_host(std::string& out, std::string_view input, bool special) {
    if (!input.empty() && input[0] == '[') {
        if (input.back() != ']' || input.size() < 2) return false;
        uint16_t address[8];
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return false;
        append_ipv6(out, address);
        return true;
    }
    // An opaque host is neither decoded, lowercased nor read as IPv4; existing percent escapes
    // pass through unchanged.
    if (!special) {
        if (has_any(input, forbidden_host)) return false;
        append_encoded(out, input, c0_control_set);
        return true;
    }
    const size_t start = out.size();
    // Declared out here because domain may point into it until the end of the function.
    std::string decoded;
    std::string_view domain = input;
    if (percent_decode_needed(input)) {
        decoded.reserve(input.size());
        percent_decode(decoded, input);
        domain = decoded;
    }
    if (!needs_uts46(domain)) {
        for (unsigned char c : domain) out.push_back(static_cast<char>(ascii_lower(c)));
        return finish_domain(out, start);
    }
    // Percent-decoding can produce bytes that are not valid UTF-8, so these are repaired before
    // the conversion.
    if (utf8::valid_prefix(domain) != domain.size()) {
        std::string repaired;
        utf8::append_lossy(repaired, domain);
        if (!append_domain_to_ascii(out, repaired)) return false;
    } else if (!append_domain_to_ascii(out, domain)) {
        return false;
    }
    // Checked after the conversion because mapping can create new ASCII: fullwidth digits become
    // plain ones and may form an IPv4 address.
    return finish_domain(out, start);
}

}  // namespace platform::url::detail
