// The URL API's getters, the origin and the query-pair append, all read off the offsets.

#include "platform/url/url.hpp"

#include "platform/url/encode_sets.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::url {

namespace {

uint32_t path_end(const std::string& href, const Url::Components& c) {
    if (c.search_start != Url::npos) return c.search_start;
    if (c.hash_start != Url::npos) return c.hash_start;
    return static_cast<uint32_t>(href.size());
}

// Half-open range [b, e) with no checks: e below b would wrap to a huge length. The view points
// into `s` and dies with it or when it changes.
std::string_view slice(const std::string& s, uint32_t b, uint32_t e) {
    return std::string_view(s.data() + b, e - b);
}

void append_form_urlencoded(std::string& out, std::string_view s) {
    std::string repaired;
    // Only ill-formed input pays for a copy. `repaired` is declared outside this block because `s`
    // views it throughout the loop below.
    if (utf8::valid_prefix(s) != s.size()) {
        utf8::append_lossy(repaired, s);
        s = repaired;
    }
    for (unsigned char ch : s) {
        if (ch == ' ')
            out.push_back('+');
        else if (detail::form_urlencoded_set[ch])
            detail::append_encoded_byte(out, ch);
        else
            out.push_back(static_cast<char>(ch));
    }
}

}  // namespace

std::string_view Url::protocol() const {
    if (href_.empty()) return {};  // a default-constructed Url
    return slice(href_, 0, c_.scheme_end + 1);
}

std::string_view Url::username() const {
    if (!c_.has_host) return {};
    // The 3 skips "://". Without a host username_end is only scheme_end + 1, so the range would be
    // reversed; hence the guard above.
    return slice(href_, c_.scheme_end + 3, c_.username_end);
}

std::string_view Url::password() const {
    if (!c_.has_host || c_.host_start == c_.username_end || href_[c_.username_end] != ':')
        return {};
    return slice(href_, c_.username_end + 1, c_.host_start - 1);
}

std::string_view Url::host() const {
    if (!c_.has_host) return {};
    // With a port, the text up to the path is host, ':' and digits, so pathname_start closes the
    // range.
    return slice(href_, c_.host_start, c_.port == npos ? c_.host_end : c_.pathname_start);
}

std::string_view Url::hostname() const {
    if (!c_.has_host) return {};
    return slice(href_, c_.host_start, c_.host_end);
}

std::string_view Url::port() const {
    if (c_.port == npos) return {};
    return slice(href_, c_.host_end + 1, c_.pathname_start);
}

std::string_view Url::pathname() const {
    return slice(href_, c_.pathname_start, path_end(href_, c_));
}

std::string_view Url::search() const {
    if (c_.search_start == npos) return {};
    uint32_t end = c_.hash_start == npos ? static_cast<uint32_t>(href_.size()) : c_.hash_start;
    if (end - c_.search_start <= 1) return {};
    return slice(href_, c_.search_start, end);
}

std::string_view Url::hash() const {
    if (c_.hash_start == npos || href_.size() - c_.hash_start <= 1) return {};
    return slice(href_, c_.hash_start, static_cast<uint32_t>(href_.size()));
}

std::string Url::origin() const {
    switch (c_.scheme) {
        case Scheme::http:
        case Scheme::https:
        case Scheme::ws:
        case Scheme::wss:
        case Scheme::ftp: {
            std::string o;
            auto h = host();
            o.reserve(c_.scheme_end + 3 + h.size());
            o.append(protocol());
            o.append("//");
            o.append(h);
            return o;
        }
        case Scheme::other:
            if (protocol() == "blob:") {
                // The path of a blob URL is parsed as a URL of its own. As only http and https are
                // accepted, the call below takes the first branch and the recursion ends there.
                auto inner = parse(pathname());
                if (inner &&
                    (inner->c_.scheme == Scheme::http || inner->c_.scheme == Scheme::https))
                    return inner->origin();
            }
            return "null";
        default: return "null";
    }
}

Url with_query_pair(const Url& u, std::string_view key, std::string_view value) {
    const std::string& href = u.href();
    Url::Components c = u.components();
    // The pair goes in at `tail`, just before the fragment or at the end.
    const uint32_t tail =
        c.hash_start == Url::npos ? static_cast<uint32_t>(href.size()) : c.hash_start;
    std::string out;
    out.reserve(href.size() + key.size() * 3 + value.size() * 3 + 2);
    out.append(href, 0, tail);
    if (c.search_start == Url::npos) {
        c.search_start = tail;
        out.push_back('?');
    } else if (tail - c.search_start > 1) {
        out.push_back('&');
    }
    append_form_urlencoded(out, key);
    out.push_back('=');
    append_form_urlencoded(out, value);
    if (c.hash_start != Url::npos) {
        // Only the fragment moves, from 14 to 17 in that example. The other offsets lie before the
        // insertion and stay right, so the result needs no new parse.
        c.hash_start = static_cast<uint32_t>(out.size());
        out.append(href, tail);
    }
    return Url(std::move(out), c);
}

}  // namespace platform::url
