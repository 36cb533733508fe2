#pragma once
// WHATWG URL Standard: the basic URL parser, serialiser, the URL API's getters and origins.
// This is the one URL parser of the system: the engine's page address, the window address and the
// page origin all go through it.
//
// A Url is its serialisation plus offsets into it: the getters are views, and parsing builds the
// serialisation in one buffer as it goes, so a parse costs one allocation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

class Url {
public:
    // The serialisation (the `href` getter).
    const std::string& href() const { return href_; }

    // The URL API's getters, exactly as `new URL(...)` gives them in a browser.
    std::string_view protocol() const;  // "https:"
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;  // hostname plus ":port" when a port is present
    std::string_view hostname() const;
    std::string_view port() const;  // "" when the port is null (or the scheme's default)
    std::string_view pathname() const;
    std::string_view search() const;  // "" or "?..."; "?" alone is given as ""
    std::string_view hash() const;    // "" or "#..."; "#" alone is given as ""

    // The ASCII serialisation of the URL's origin: "scheme://host[:port]" for http, https, ws,
    // wss and ftp; blob URLs give the origin of their inner URL when that is http or https;
    // everything else is opaque and serialises as "null".
    std::string origin() const;

    bool has_opaque_path() const { return c_.opaque_path; }
    bool is_special() const { return c_.scheme != Scheme::other; }

    enum class Scheme : uint8_t { other, http, https, ws, wss, ftp, file };

    // Offsets into href_ that delimit the components (implementation detail, public for speed of
    // the getters; do not depend on it outside the library).
    //
    //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path ["?" query]
    //   ["#" fragment]
    //
    // Without a host, username_end == host_start == host_end == scheme_end + 1.
    static constexpr uint32_t npos = 0xffffffffu;
    struct Components {
        uint32_t scheme_end = 0;    // index of ':' after the scheme
        uint32_t username_end = 0;  // username is [scheme_end + 3, username_end)
        uint32_t host_start = 0;    // '@' sits at host_start - 1 when there are credentials
        uint32_t host_end = 0;
        uint32_t port = npos;          // the port number; npos when null
        uint32_t pathname_start = 0;   // after the "/." that guards a path starting with "//"
        uint32_t search_start = npos;  // index of '?'; npos when the query is null
        uint32_t hash_start = npos;    // index of '#'; npos when the fragment is null
        Scheme scheme = Scheme::other;
        bool has_host = false;
        bool opaque_path = false;
    };

    Url() = default;
    Url(std::string href, Components c) : href_(std::move(href)), c_(c) {}
    const Components& components() const { return c_; }

private:
    std::string href_;
    Components c_;
};

// The basic URL parser with an optional base. Returns nothing on failure. `input` is UTF-8; bytes
// that are not valid UTF-8 are handled as the Standard's decoder would (U+FFFD).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Appends one query pair in application/x-www-form-urlencoded form: "&" before it when the query
// already holds text, a new "?" query when there was none; the fragment stays last.
Url with_query_pair(const Url& url, std::string_view key, std::string_view value);

}  // namespace platform::url
