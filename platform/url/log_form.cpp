#include "platform/url/log_form.hpp"

#include <cstdio>

#include "platform/url/url.hpp"

namespace platform::url {
namespace {

constexpr std::size_t limit = 200;

// What the parser would not take: the query and fragment cut at the first '?' or '#', and
// anything up to the last '@' of the authority dropped.
std::string unparsed_for_log(std::string_view text) {
    text = text.substr(0, text.find_first_of("?#"));
    std::string out;
    if (auto slashes = text.find("//"); slashes != std::string_view::npos) {
        std::size_t authority = slashes + 2;
        std::size_t end = text.find_first_of("/\\", authority);
        std::string_view host_part = text.substr(authority, end - authority);
        if (auto at = host_part.rfind('@'); at != std::string_view::npos) {
            out.assign(text.substr(0, authority));
            text = text.substr(authority + at + 1);
        }
    }
    out.append(text);
    return out;
}

std::string parsed_for_log(const Url& parsed) {
    const auto& c = parsed.components();
    const std::string& href = parsed.href();
    std::string out(href, 0, c.scheme_end + 1);
    if (c.has_host) out.append("//").append(parsed.host());
    std::size_t path_end = c.search_start != Url::npos ? c.search_start
                           : c.hash_start != Url::npos ? c.hash_start
                                                       : href.size();
    // Without a host, from the scheme on: that keeps the "/." that guards a path starting
    // with "//".
    std::size_t path_start = c.has_host ? c.pathname_start : c.scheme_end + 1;
    out.append(href, path_start, path_end - path_start);
    return out;
}

std::string printable(std::string_view text) {
    std::string out;
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string for_log(std::string_view address) {
    auto parsed = parse(address);
    std::string shown = printable(parsed ? parsed_for_log(*parsed) : unparsed_for_log(address));
    if (shown.size() <= limit) return shown;
    std::size_t cut = limit;
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown.resize(cut);
    return shown + "...";
}

}  // namespace platform::url
