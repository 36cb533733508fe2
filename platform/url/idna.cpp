// Domain to ASCII through ICU's UTS 46 implementation, with the URL Standard's flags:
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength false; CheckBidi and CheckJoiners true;
// nontransitional processing. ICU reports the errors of the checks we turn off as well, so those
// bits are masked out here.
//
// The Bidi rule (RFC 5893, Section 2) is checked here rather than by ICU: ICU holds every label of
// a Bidi domain name to it, so "1.<Arabic letter>" fails on its label "1", which the URL Standard
// accepts. A label of ASCII digits alone passes as long as no right-to-left label comes before
// it, the condition under which RFC 5893 says such labels keep a Bidi domain name readable.

#include "platform/url/host.hpp"

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace platform::url::detail {

namespace {

// ICU's UTS 46 object is immutable once opened and safe to share between threads.
const UIDNA* uts46() {
    static const UIDNA* idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &err);
        return U_FAILURE(err) ? nullptr : p;
    }();
    return idna;
}

constexpr uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Punycode decoding (RFC 3492) of one label without its "xn--" prefix.
bool punycode_decode(std::string_view in, std::u32string& outcp) {
    constexpr uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    size_t b = in.rfind('-');
    size_t basic = b == std::string_view::npos ? 0 : b;
    outcp.clear();
    for (size_t j = 0; j < basic; ++j) {
        if (static_cast<unsigned char>(in[j]) >= 0x80) return false;
        outcp.push_back(static_cast<unsigned char>(in[j]));
    }
    uint64_t n = 128, i = 0, bias = 72;
    for (size_t in_pos = basic ? basic + 1 : 0; in_pos < in.size();) {
        uint64_t oldi = i, w = 1;
        for (uint32_t k = base;; k += base) {
            if (in_pos >= in.size()) return false;
            unsigned char c = static_cast<unsigned char>(in[in_pos++]);
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = c - '0' + 26;
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                digit = (c | 0x20) - 'a';
            else
                return false;
            i += digit * w;
            if (i > 0x10FFFF * 64ull) return false;
            uint32_t t =
                k <= bias ? tmin : (k >= bias + tmax ? tmax : static_cast<uint32_t>(k - bias));
            if (digit < t) break;
            w *= base - t;
            if (w > 0x10FFFF * 64ull) return false;
        }
        uint64_t count = outcp.size() + 1;
        uint64_t delta = oldi == 0 ? (i - oldi) / damp : (i - oldi) / 2;
        delta += delta / count;
        uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        bias = k + (base - tmin + 1) * delta / (delta + skew);
        n += i / count;
        i %= count;
        if (n > 0x10FFFF) return false;
        outcp.insert(outcp.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return true;
}

// Older ICU releases miss two of the current UTS 46 checks on "xn--" labels: the decoded label
// must hold a non-ASCII code point, and must not itself begin with "xn--".
bool decoded_label_ok(const std::u32string& cp) {
    bool non_ascii = false;
    for (char32_t c : cp) non_ascii = non_ascii || c >= 0x80;
    if (!non_ascii) return false;
    return !(cp.size() >= 4 && (cp[0] | 0x20) == 'x' && (cp[1] | 0x20) == 'n' && cp[2] == '-' &&
             cp[3] == '-');
}

uint32_t bidi_class(char32_t c) { return U_MASK(u_charDirection(static_cast<UChar32>(c))); }

constexpr uint32_t bidi_l = U_MASK(U_LEFT_TO_RIGHT);
constexpr uint32_t bidi_r_al = U_MASK(U_RIGHT_TO_LEFT) | U_MASK(U_RIGHT_TO_LEFT_ARABIC);
constexpr uint32_t bidi_an = U_MASK(U_ARABIC_NUMBER);
constexpr uint32_t bidi_en = U_MASK(U_EUROPEAN_NUMBER);
constexpr uint32_t bidi_nsm = U_MASK(U_DIR_NON_SPACING_MARK);
constexpr uint32_t bidi_neutral = bidi_en | U_MASK(U_EUROPEAN_NUMBER_SEPARATOR) |
                                  U_MASK(U_COMMON_NUMBER_SEPARATOR) |
                                  U_MASK(U_EUROPEAN_NUMBER_TERMINATOR) | U_MASK(U_OTHER_NEUTRAL) |
                                  U_MASK(U_BOUNDARY_NEUTRAL) | bidi_nsm;

// The six conditions of RFC 5893, Section 2, for one non-empty label.
bool meets_bidi_rule(std::u32string_view label) {
    uint32_t first = bidi_class(label.front());
    bool rtl = (first & bidi_r_al) != 0;
    if (!rtl && !(first & bidi_l)) return false;
    uint32_t all = 0;
    for (char32_t c : label) all |= bidi_class(c);
    size_t end = label.size();
    while (end > 1 && (bidi_class(label[end - 1]) & bidi_nsm)) --end;
    uint32_t last = bidi_class(label[end - 1]);
    if (rtl)
        return (all & ~(bidi_r_al | bidi_an | bidi_neutral)) == 0 &&
               (last & (bidi_r_al | bidi_en | bidi_an)) != 0 &&
               !((all & bidi_en) && (all & bidi_an));
    return (all & ~(bidi_l | bidi_neutral)) == 0 && (last & (bidi_l | bidi_en)) != 0;
}

bool ascii_digits_only(std::u32string_view label) {
    for (char32_t c : label)
        if (c < '0' || c > '9') return false;
    return true;
}

// `labels` are the domain's labels in Unicode form, "xn--" labels decoded.
bool bidi_domain_ok(const std::vector<std::u32string>& labels) {
    auto is_rtl = [](std::u32string_view l) {
        for (char32_t c : l)
            if (bidi_class(c) & (bidi_r_al | bidi_an)) return true;
        return false;
    };
    bool bidi_domain = false;
    for (const auto& l : labels) bidi_domain = bidi_domain || is_rtl(l);
    if (!bidi_domain) return true;
    bool rtl_seen = false;
    for (const auto& l : labels) {
        if (l.empty()) continue;
        if (!rtl_seen && ascii_digits_only(l)) continue;
        if (!meets_bidi_rule(l)) return false;
        rtl_seen = rtl_seen || is_rtl(l);
    }
    return true;
}

// The checks on the ASCII result that ICU leaves to us: "xn--" labels, then the Bidi rule.
bool labels_valid(std::string_view ascii) {
    std::vector<std::u32string> labels;
    bool any_xn = false;
    size_t start = 0;
    while (start <= ascii.size()) {
        size_t dot = ascii.find('.', start);
        std::string_view label = ascii.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::u32string& cp = labels.emplace_back();
        if (label.size() >= 4 && label.substr(0, 4) == "xn--") {
            if (!punycode_decode(label.substr(4), cp) || !decoded_label_ok(cp)) return false;
            any_xn = true;
        } else {
            cp.assign(label.begin(), label.end());
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Without an "xn--" label the domain is ASCII, which holds no right-to-left code point.
    return !any_xn || bidi_domain_ok(labels);
}

// U+1E9E LATIN CAPITAL LETTER SHARP S maps to U+00DF in current UTS 46 data; older ICU data maps
// it to "ss". Returns true when `s` was rewritten into `out`.
bool remap_capital_sharp_s(std::string_view s, std::string& out) {
    if (s.find("\xE1\xBA\x9E") == std::string_view::npos) return false;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 3, "\xE1\xBA\x9E") == 0) {
            out.append("\xC3\x9F");
            i += 3;
        } else {
            out.push_back(s[i++]);
        }
    }
    return true;
}

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna || domain.size() > INT32_MAX / 4) return false;
    std::string remapped;
    if (remap_capital_sharp_s(domain, remapped)) domain = remapped;
    char stack[256];
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                         stack, sizeof stack, &info, &err);
    std::string heap;
    const char* result = stack;
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        heap.resize(static_cast<size_t>(len));
        err = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                     heap.data(), len, &info, &err);
        result = heap.data();
    }
    if (U_FAILURE(err) || (info.errors & ~ignored_errors) != 0) return false;
    std::string_view ascii(result, static_cast<size_t>(len));
    for (unsigned char c : ascii)
        if (c >= 0x80) return false;
    if (!labels_valid(ascii)) return false;
    out.append(ascii);
    return true;
}

}  // namespace platform::url::detail
