#include "platform/updater/endpoint.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "platform/url/url.hpp"

namespace platform::updater {
namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string encode(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Length of the marker `name` at the start of `text`, plain or percent-encoded, or 0.
std::size_t marker_at(std::string_view text, std::string_view name) {
    std::string plain = "{{" + std::string(name) + "}}";
    if (text.substr(0, plain.size()) == plain) return plain.size();
    std::string encoded = "%7b%7b" + std::string(name) + "%7d%7d";
    if (starts_with_nocase(text, encoded)) {
        // Only the hex digits are case-insensitive; the name itself is exact.
        if (text.substr(6, name.size()) == name) return encoded.size();
    }
    return 0;
}

}  // namespace

std::string fill_markers(std::string_view address, const EndpointValues& values) {
    const std::array<std::pair<std::string_view, std::string>, 4> markers{{
        {"current_version", encode(values.current_version)},
        {"target", encode(values.target)},
        {"arch", encode(values.arch)},
        {"bundle_type", encode(values.bundle_type)},
    }};
    std::string out;
    std::size_t i = 0;
    while (i < address.size()) {
        std::string_view rest = address.substr(i);
        bool replaced = false;
        if (rest[0] == '{' || rest[0] == '%') {
            for (const auto& [name, value] : markers) {
                if (std::size_t n = marker_at(rest, name)) {
                    out += value;
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += address[i++];
    }
    return out;
}

// The text libcurl is handed must itself be written as an https address with an authority (the
// parser would also take "https:/a" or a leading space), and it must be one that the URL parser
// reads as https with a host: garbage after the prefix is no address at all.
bool is_https(std::string_view address) {
    if (!starts_with_nocase(address, "https://")) return false;
    auto parsed = url::parse(address);
    return parsed && parsed->protocol() == "https:" && !parsed->hostname().empty();
}

}  // namespace platform::updater
