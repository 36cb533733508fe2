// Domain to ASCII through ICU's UTS 46 implementation, with the URL Standard's flags:
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength false; CheckBidi and CheckJoiners true;
// nontransitional processing. ICU reports the errors of the checks we turn off as well, so those
// bits are masked out here.

#include "platform/url/host.hpp"

#include <unicode/uidna.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace url::detail {

namespace {

// ICU's UTS 46 object is immutable once opened and safe to share between threads.
const UIDNA* uts46() {
    static const UIDNA* idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                       UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &err);
        return U_FAILURE(err) ? nullptr : p;
    }();
    return idna;
}

constexpr uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Punycode decoding (RFC 3492) of one label without its "xn--" prefix. Older ICU releases miss
// two of the current UTS 46 checks on "xn--" labels: the decoded label must hold a non-ASCII code
// point, and must not itself begin with "xn--".
bool punycode_label_ok(std::string_view in) {
    constexpr uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    size_t b = in.rfind('-');
    size_t basic = b == std::string_view::npos ? 0 : b;
    std::u32string outcp;
    for (size_t j = 0; j < basic; ++j) {
        if (static_cast<unsigned char>(in[j]) >= 0x80) return false;
        outcp.push_back(static_cast<unsigned char>(in[j]));
    }
    uint64_t n = 128, i = 0, bias = 72;
    bool non_ascii = false;
    for (size_t in_pos = basic ? basic + 1 : 0; in_pos < in.size();) {
        uint64_t oldi = i, w = 1;
        for (uint32_t k = base;; k += base) {
            if (in_pos >= in.size()) return false;
            unsigned char c = static_cast<unsigned char>(in[in_pos++]);
            uint32_t digit;
            if (c >= '0' && c <= '9') digit = c - '0' + 26;
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') digit = (c | 0x20) - 'a';
            else return false;
            i += digit * w;
            if (i > 0x10FFFF * 64ull) return false;
            uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : static_cast<uint32_t>(k - bias));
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
        non_ascii = true;
        outcp.insert(outcp.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    if (!non_ascii) return false;
    return !(outcp.size() >= 4 && (outcp[0] | 0x20) == 'x' && (outcp[1] | 0x20) == 'n' && outcp[2] == '-' &&
             outcp[3] == '-');
}

bool xn_labels_valid(std::string_view ascii) {
    size_t start = 0;
    while (start <= ascii.size()) {
        size_t dot = ascii.find('.', start);
        std::string_view label =
            ascii.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.size() >= 4 && label.substr(0, 4) == "xn--" && !punycode_label_ok(label.substr(4)))
            return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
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
    if (!xn_labels_valid(ascii)) return false;
    out.append(ascii);
    return true;
}

}  // namespace url::detail
