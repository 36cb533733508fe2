// The basic URL parser (no state override). It follows the Standard's state machine, but each
// state scans ahead to its delimiter and writes straight into the one output buffer, which is
// the serialisation being built; components are offsets into it. Path segments are written as
// they are read, so "shorten the path" is a truncation to the last '/'.

#include "platform/url/encode_sets.hpp"
#include "platform/url/host.hpp"
#include "platform/url/url.hpp"
#include "platform/utf8/utf8.hpp"

#include <cstring>

namespace platform::url {

using namespace detail;

namespace {

using Scheme = Url::Scheme;
constexpr uint32_t npos = Url::npos;
constexpr size_t eof = static_cast<size_t>(-1);

// Longer inputs would overflow the 32-bit offsets once percent-encoded.
constexpr size_t max_input = size_t{1} << 30;

// clang-format off
Scheme scheme_type(std::string_view s) {
    // Matches lower case only, so run() passes the scheme after lowering it. The length picks the
    // few literals worth comparing.
    switch (s.size()) {
    case 2: if (s == "ws") return Scheme::ws; break;
    case 3: if (s == "wss") return Scheme::wss; if (s == "ftp") return Scheme::ftp; break;
    case 4: if (s == "http") return Scheme::http; if (s == "file") return Scheme::file; break;
    case 5: if (s == "https") return Scheme::https; break;
    }
    return Scheme::other;
}

uint32_t default_port(Scheme s) {
    switch (s) {
    case Scheme::http: case Scheme::ws: return 80;
    case Scheme::https: case Scheme::wss: return 443;
    case Scheme::ftp: return 21;
    default: return npos;
    }
}
// clang-format on

inline bool is_scheme_char(unsigned char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// Takes '|' as well as ':', because path() rewrites "C|" to "C:" when it opens a file path.
inline bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// One parse, as a chain of tail calls: each state takes a position in in_, appends to out_,
// records offsets in c and returns the result of the state that follows. An offset is the length
// of out_ at the moment it is taken, so moving an append across such an assignment shifts a
// component boundary. A false result ends the parse and leaves out_ and c half filled.
class Parser {
public:
    // `out` must be empty, since offsets count from its start and run() reads the whole buffer as
    // the scheme. The input, the base and the buffer are held by view, pointer and reference, so
    // they must outlive the parser.
    Parser(std::string_view in, const Url* base, std::string& out)
        : in_(in), n_(in.size()), base_(base), out_(out) {}

    bool run();
    Url::Components c;

private:
    // Gives -1 past the end, which equals no byte, so the states can look ahead without a bounds
    // check. The cast keeps bytes from 0x80 up from turning negative and being confused with it.
    int at(size_t i) const { return i < n_ ? static_cast<unsigned char>(in_[i]) : -1; }
    bool special() const { return c.scheme != Scheme::other; }
    bool is_slash(int ch) const { return ch == '/' || (ch == '\\' && special()); }
    // The letter must be a whole segment: "C:/x", "C|?q" and a final "C:" match, "C:x" does not.
    // `p` must not be past n_, or the unsigned subtraction wraps.
    bool starts_with_drive_letter(size_t p) const {
        if (n_ - p < 2 || !is_ascii_alpha(in_[p]) || (in_[p + 1] != ':' && in_[p + 1] != '|'))
            return false;
        if (n_ - p == 2) return true;
        char t = in_[p + 2];
        return t == '/' || t == '\\' || t == '?' || t == '#';
    }
    uint32_t size() const { return static_cast<uint32_t>(out_.size()); }

    bool after_scheme(size_t p);
    bool no_scheme();
    bool relative(size_t p);
    bool relative_slash(size_t p);
    bool authority(size_t p);
    bool path_start(size_t p);
    bool path(size_t p);
    bool opaque_path(size_t p);
    bool query(size_t p);
    bool fragment(size_t p);
    bool file(size_t p);
    bool file_slash(size_t p);
    bool file_host(size_t p);

    void write_scheme_of_base();
    void copy_base_authority();
    void copy_base_path();
    void copy_base_query();
    void shorten_path();
    // Without a host the user and host offsets collapse onto the current end of the output, just
    // after the scheme's colon.
    void no_authority() { c.username_end = c.host_start = c.host_end = size(); }
    void empty_host() {
        out_.append("//");
        c.has_host = true;
        c.username_end = c.host_start = c.host_end = size();
    }
    bool finish_path(size_t p);

    std::string_view in_;
    size_t n_;
    const Url* base_;
    std::string& out_;
};

// Nothing is written until the ':' is found. For "path/to:x" the scan stops at '/', and the whole
// input is then read again from position 0 as a relative reference.
bool Parser::run() {
    size_t p = 0;
    if (n_ && is_ascii_alpha(in_[0])) {
        while (p < n_ && is_scheme_char(in_[p])) ++p;
        if (p < n_ && in_[p] == ':') {
            for (size_t i = 0; i < p; ++i) out_.push_back(static_cast<char>(ascii_lower(in_[i])));
            c.scheme_end = static_cast<uint32_t>(p);
            // Must run before the ':' is pushed, while the buffer holds exactly the scheme.
            c.scheme = scheme_type(out_);
            out_.push_back(':');
            return after_scheme(p + 1);
        }
    }
    return no_scheme();
}

bool Parser::after_scheme(size_t p) {
    if (c.scheme == Scheme::file) return file(p);
    if (special()) {
        if (base_ && base_->components().scheme == c.scheme) {
            // Special relative or authority state.
            if (at(p) == '/' && at(p + 1) == '/')
                p += 2;
            else
                return relative(p);
        }
        while (at(p) == '/' || at(p) == '\\') ++p;
        return authority(p);
    }
    if (at(p) == '/') {
        if (at(p + 1) == '/') return authority(p + 2);
        no_authority();
        c.pathname_start = size();
        return path(p + 1);
    }
    return opaque_path(p);
}

// Copies the colon too. The output then begins with the same bytes as the base, which lets
// copy_base_authority() reuse the base's offsets unchanged.
void Parser::write_scheme_of_base() {
    const auto& bc = base_->components();
    out_.append(base_->href(), 0, bc.scheme_end + 1);
    c.scheme_end = bc.scheme_end;
    c.scheme = bc.scheme;
}

bool Parser::no_scheme() {
    if (!base_) return false;
    const auto& bc = base_->components();
    // An opaque path has no segments to resolve against, so a fragment is the one reference
    // accepted: "#y" on "mailto:a#x" keeps "mailto:a" and gives "mailto:a#y".
    if (bc.opaque_path) {
        if (at(0) != '#') return false;
        uint32_t end =
            bc.hash_start == npos ? static_cast<uint32_t>(base_->href().size()) : bc.hash_start;
        out_.append(base_->href(), 0, end);
        c = bc;
        c.hash_start = npos;
        return fragment(1);
    }
    write_scheme_of_base();
    if (bc.scheme == Scheme::file) return file(0);
    return relative(0);
}

// The output must hold just the scheme and colon, equal to the base's, or the copied offsets would
// be wrong. The slice runs from "//" through credentials, host and port to the path. Without a
// host nothing is copied, which also leaves behind a "/." guard that parse() put in front of the
// base's path.
void Parser::copy_base_authority() {
    const auto& bc = base_->components();
    if (bc.has_host)
        out_.append(base_->href(), bc.scheme_end + 1, bc.pathname_start - bc.scheme_end - 1);
    c.has_host = bc.has_host;
    c.username_end = bc.username_end;
    c.host_start = bc.host_start;
    c.host_end = bc.host_end;
    c.port = bc.port;
}

void Parser::copy_base_path() {
    const auto& bc = base_->components();
    uint32_t end = bc.search_start != npos ? bc.search_start
                   : bc.hash_start != npos ? bc.hash_start
                                           : static_cast<uint32_t>(base_->href().size());
    // Taken from the output, not from the base: the base's own offset is two higher when its path
    // carries the "/." guard.
    c.pathname_start = size();
    out_.append(base_->href(), bc.pathname_start, end - bc.pathname_start);
}

void Parser::copy_base_query() {
    const auto& bc = base_->components();
    // No query leaves search_start untouched. An empty query, a lone '?', has an offset and is
    // copied.
    if (bc.search_start == npos) return;
    uint32_t end =
        bc.hash_start != npos ? bc.hash_start : static_cast<uint32_t>(base_->href().size());
    c.search_start = size();
    out_.append(base_->href(), bc.search_start, end - bc.search_start);
}

// Cuts the last segment together with its slash: "/a/b" becomes "/a", "/a" becomes empty, and an
// empty path stays empty. path() writes the slash of the next segment itself.
void Parser::shorten_path() {
    std::string_view path(out_.data() + c.pathname_start, out_.size() - c.pathname_start);
    // A file path that is just a drive, "/C:", is not shortened, so ".." cannot climb above the
    // drive. Testing for ':' alone is enough for a leading "C|" too, as path() has already
    // rewritten it.
    if (c.scheme == Scheme::file && path.size() == 3 && path[0] == '/' && is_ascii_alpha(path[1]) &&
        path[2] == ':')
        return;
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) out_.resize(c.pathname_start + slash);
}

bool Parser::relative(size_t p) {
    int ch = at(p);
    if (is_slash(ch)) return relative_slash(p + 1);
    copy_base_authority();
    copy_base_path();
    if (ch == -1) {
        copy_base_query();
        return true;
    }
    if (ch == '?') return query(p + 1);
    if (ch == '#') {
        copy_base_query();
        return fragment(p + 1);
    }
    shorten_path();
    return path(p);
}

// `p` is just after the first slash. A second one starts a new authority under the scheme already
// written; otherwise only the base's authority is kept, and "/x" replaces its whole path.
bool Parser::relative_slash(size_t p) {
    int ch = at(p);
    if (special() && (ch == '/' || ch == '\\')) {
        ++p;
        while (at(p) == '/' || at(p) == '\\') ++p;
        return authority(p);
    }
    if (ch == '/') return authority(p + 1);
    copy_base_authority();
    c.pathname_start = size();
    return path(p);
}

bool Parser::authority(size_t p) {
    size_t e = p;
    while (e < n_) {
        char ch = in_[e];
        if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special())) break;
        ++e;
    }
    out_.append("//");
    c.has_host = true;
    const uint32_t user_start = size();
    size_t host_from = p;
    // The last '@' splits credentials from host: "a@b@h" has the user "a@b", whose '@' goes
    // through the userinfo encoding, and the host h.
    size_t at_sign = std::string_view(in_.data() + p, e - p).rfind('@');
    if (at_sign != std::string_view::npos) {
        at_sign += p;
        if (at_sign + 1 == e) return false;  // credentials without a host
        std::string_view creds(in_.data() + p, at_sign - p);
        size_t colon = creds.find(':');
        append_encoded(out_, creds.substr(0, colon), userinfo_set);
        c.username_end = size();
        // An empty password drops its colon, so "user:@h" is written as "user@h".
        if (colon != std::string_view::npos && colon + 1 < creds.size()) {
            out_.push_back(':');
            append_encoded(out_, creds.substr(colon + 1), userinfo_set);
        }
        // Empty credentials, as in "@h" or ":@h", write nothing and so need no separator.
        if (size() != user_start) out_.push_back('@');
        host_from = at_sign + 1;
    } else {
        c.username_end = user_start;
    }
    c.host_start = size();

    // Host state: a ':' outside brackets starts the port.
    size_t k = host_from;
    // Keeps the colons of an IPv6 address from starting the port: in "[::1]:8080" the first colon
    // that counts is the one after ']'.
    bool in_brackets = false;
    for (; k < e; ++k) {
        char ch = in_[k];
        if (ch == ':' && !in_brackets) break;
        if (ch == '[')
            in_brackets = true;
        else if (ch == ']')
            in_brackets = false;
    }
    std::string_view host_text(in_.data() + host_from, k - host_from);
    if (host_text.empty() && (k < e || special())) return false;
    if (!append_host(out_, host_text, special())) return false;
    c.host_end = size();

    if (k < e) {
        // Port state: digits only, up to the delimiter.
        uint32_t value = 0;
        for (size_t i = k + 1; i < e; ++i) {
            unsigned char ch = static_cast<unsigned char>(in_[i]);
            if (!is_ascii_digit(ch)) return false;
            // Checking after every digit keeps the value at 655359 or less before it is rejected,
            // so a long run of digits cannot overflow. Leading zeros are harmless: "0080" is 80.
            value = value * 10 + (ch - '0');
            if (value > 65535) return false;
        }
        if (k + 1 < e && value != default_port(c.scheme)) {
            c.port = value;
            out_.push_back(':');
            char buf[8];
            int len = 0;
            // The digits come out lowest first and are then pushed in reverse. The body runs once
            // even for zero, so port 0 is written as "0".
            do {
                buf[len++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value);
            while (len) out_.push_back(buf[--len]);
        }
    }
    return path_start(e);
}

bool Parser::path_start(size_t p) {
    c.pathname_start = size();
    int ch = at(p);
    if (special()) return path(ch == '/' || ch == '\\' ? p + 1 : p);
    if (ch == -1) return true;
    if (ch == '?') return query(p + 1);
    if (ch == '#') return fragment(p + 1);
    return path(ch == '/' ? p + 1 : p);
}

// `p` is the start of a segment, after its slash. Each round writes '/' and one segment, then
// looks at what was written to resolve dots and drive letters. A trailing slash brings one more
// round with an empty segment, which is how "/a/" keeps its ending.
bool Parser::path(size_t p) {
    const bool special_scheme = special();
    const bool is_file = c.scheme == Scheme::file;
    while (true) {
        out_.push_back('/');
        const size_t seg = out_.size();
        // Scan the segment; bytes that need no encoding are appended as one run.
        size_t q = p;
        while (q < n_) {
            unsigned char ch = static_cast<unsigned char>(in_[q]);
            if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special_scheme)) break;
            // `p` marks the start of the run not yet copied: the run is flushed before the encoded
            // byte, and the next one starts behind it.
            if (path_set[ch]) {
                if (q > p) out_.append(in_.data() + p, q - p);
                append_encoded_byte(out_, ch);
                p = q + 1;
            }
            ++q;
        }
        if (q > p) out_.append(in_.data() + p, q - p);
        p = q;
        int t = at(p);
        bool slash = t == '/' || (t == '\\' && special_scheme);

        std::string_view s(out_.data() + seg, out_.size() - seg);
        bool single = false, dbl = false;
        // The lengths a dot segment can have: "." 1, ".." 2, "%2e" 3, ".%2e" or "%2e." 4, "%2e%2e"
        // 6. Other segments skip the test.
        if (s.size() <= 6 &&
            (s.size() == 1 || s.size() == 2 || s.size() == 3 || s.size() == 4 || s.size() == 6)) {
            auto dot = [&](size_t i, size_t& adv) {
                if (i < s.size() && s[i] == '.') {
                    adv = 1;
                    return true;
                }
                if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' &&
                    (s[i + 2] | 0x20) == 'e') {
                    adv = 3;
                    return true;
                }
                return false;
            };
            // For ".%2E" the first dot takes one byte and the second, starting at index 1, takes
            // three. Together they make the full length of 4, so it is a double dot. In ".a" the
            // second dot is missing and the segment stays ordinary.
            size_t a = 0, b = 0;
            if (dot(0, a)) {
                if (a == s.size())
                    single = true;
                else if (dot(a, b) && a + b == s.size())
                    dbl = true;
            }
        }
        if (dbl) {
            // Drops the dots and their own slash before the parent is removed: "/a/b/.." goes to
            // "/a/b", then "/a". At the end of the path a slash is added back, giving "/a/"; if a
            // slash follows in the input, the next round writes it.
            out_.resize(seg - 1);
            shorten_path();
            if (!slash) out_.push_back('/');
        } else if (single) {
            out_.resize(seg - 1);
            if (!slash) out_.push_back('/');
        } else if (is_file && seg - 1 == c.pathname_start && is_windows_drive_letter(s)) {
            // Applies to the first segment of a file path only, so "/C|/x" becomes "/C:/x" and
            // "/a/C|" is left alone.
            out_[seg + 1] = ':';
        }
        if (slash) {
            ++p;
            continue;
        }
        return finish_path(p);
    }
}

bool Parser::finish_path(size_t p) {
    int t = at(p);
    if (t == '?') return query(p + 1);
    if (t == '#') return fragment(p + 1);
    return true;
}

// The path is kept as one string: slashes and dots have no meaning here, and only the bytes of the
// C0 control set and some spaces are encoded.
bool Parser::opaque_path(size_t p) {
    no_authority();
    c.opaque_path = true;
    c.pathname_start = size();
    size_t q = p;
    while (q < n_) {
        unsigned char ch = static_cast<unsigned char>(in_[q]);
        if (ch == '?' || ch == '#') break;
        if (c0_control_set[ch] || ch == ' ') {
            if (q > p) out_.append(in_.data() + p, q - p);
            if (ch == ' ') {
                // A space right before the query or fragment is encoded, so that the path never
                // ends in a space once those are gone.
                int next = at(q + 1);
                // The end of the input needs no such test, because preprocess() has already
                // stripped trailing spaces.
                if (next == '?' || next == '#')
                    out_.append("%20");
                else
                    out_.push_back(' ');
            } else {
                append_encoded_byte(out_, ch);
            }
            p = q + 1;
        }
        ++q;
    }
    if (q > p) out_.append(in_.data() + p, q - p);
    return finish_path(q);
}

bool Parser::query(size_t p) {
    // The offset points at the '?' itself, so an empty query still differs from none, whose offset
    // is npos.
    c.search_start = size();
    out_.push_back('?');
    const char* start = in_.data() + p;
    const void* hash = std::memchr(start, '#', n_ - p);
    size_t len = hash ? static_cast<size_t>(static_cast<const char*>(hash) - start) : n_ - p;
    append_encoded(out_, std::string_view(start, len), special() ? special_query_set : query_set);
    if (hash) return fragment(p + len + 1);
    return true;
}

bool Parser::fragment(size_t p) {
    c.hash_start = size();
    out_.push_back('#');
    // Runs to the end of the input, so a further '#' belongs to the fragment.
    append_encoded(out_, in_.substr(p), fragment_set);
    return true;
}

// `p` is just after the scheme, or 0 when the scheme came from the base. Backslashes count as
// slashes throughout the file states.
bool Parser::file(size_t p) {
    int ch = at(p);
    if (ch == '/' || ch == '\\') return file_slash(p + 1);
    if (base_ && base_->components().scheme == Scheme::file) {
        copy_base_authority();
        if (ch == -1) {
            copy_base_path();
            copy_base_query();
            return true;
        }
        if (ch == '?') {
            copy_base_path();
            return query(p + 1);
        }
        if (ch == '#') {
            copy_base_path();
            copy_base_query();
            return fragment(p + 1);
        }
        if (!starts_with_drive_letter(p)) {
            copy_base_path();
            shorten_path();
        } else {
            c.pathname_start = size();
        }
        return path(p);
    }
    empty_host();
    c.pathname_start = size();
    return path(p);
}

bool Parser::file_slash(size_t p) {
    int ch = at(p);
    if (ch == '/' || ch == '\\') return file_host(p + 1);
    if (base_ && base_->components().scheme == Scheme::file) {
        copy_base_authority();
        c.pathname_start = size();
        const auto& bc = base_->components();
        std::string_view bp(base_->href().data() + bc.pathname_start,
                            base_->href().size() - bc.pathname_start);
        if (!starts_with_drive_letter(p) && bp.size() >= 3 && bp[0] == '/' &&
            is_ascii_alpha(bp[1]) && bp[2] == ':' &&
            (bp.size() == 3 || bp[3] == '/' || bp[3] == '?' || bp[3] == '#'))
            out_.append(bp.substr(0, 3));
    } else {
        empty_host();
        c.pathname_start = size();
    }
    return path(p);
}

bool Parser::file_host(size_t p) {
    size_t e = p;
    while (e < n_) {
        char ch = in_[e];
        if (ch == '/' || ch == '\\' || ch == '?' || ch == '#') break;
        ++e;
    }
    std::string_view buffer(in_.data() + p, e - p);
    if (is_windows_drive_letter(buffer)) {
        // The drive letter quirk: "file://C:/" has no host, the letter opens the path.
        empty_host();
        c.pathname_start = size();
        // Starts again at the letter, not behind it, so that path() writes it as the first segment
        // and turns "C|" into "C:".
        return path(p);
    }
    empty_host();
    if (!buffer.empty()) {
        // The whole text up to the delimiter goes to the host parser; file URLs have no step here
        // that splits off credentials or a port.
        if (!append_host(out_, buffer, true)) return false;
        if (std::string_view(out_).substr(c.host_start) == "localhost") out_.resize(c.host_start);
        c.host_end = size();
    }
    return path_start(e);
}

// Strips leading and trailing C0 controls and spaces, removes tabs and newlines and repairs
// invalid UTF-8; returns the input itself when none of that changes anything.
std::string_view preprocess(std::string_view input, std::string& scratch) {
    size_t b = 0, e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    std::string_view s = input.substr(b, e - b);
    bool has_tab_or_newline = false;
    for (char ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r') {
            has_tab_or_newline = true;
            break;
        }
    bool valid = utf8::valid_prefix(s) == s.size();
    if (!has_tab_or_newline && valid) return s;
    // Decoding comes first: a tab between two bytes must not join them into one sequence.
    std::string repaired;
    std::string_view t = s;
    if (!valid) {
        repaired.reserve(s.size() + 16);
        utf8::append_lossy(repaired, s);
        t = repaired;
    }
    if (!has_tab_or_newline) {
        scratch = std::move(repaired);
        return scratch;
    }
    // `t` may view `repaired`, which ends with this function, so the result is built in the
    // caller's `scratch`. The returned view is valid only while that string, or the original
    // input, stays alive and unchanged.
    scratch.clear();
    scratch.reserve(t.size());
    for (char ch : t)
        if (ch != '\t' && ch != '\n' && ch != '\r') scratch.push_back(ch);
    return scratch;
}

}  // namespace

// Gives nullopt when the input and base are too long together or when a state rejects the input.
// `scratch` has to be declared outside the parser's use of `in`, which may point into it.
std::optional<Url> parse(std::string_view input, const Url* base) {
    if (input.size() + (base ? base->href().size() : 0) > max_input) return std::nullopt;
    std::string scratch;
    std::string_view in = preprocess(input, scratch);
    std::string out;
    out.reserve(in.size() + (base ? base->href().size() : 0) + 16);
    Parser parser(in, base, out);
    if (!parser.run()) return std::nullopt;
    Url::Components& c = parser.c;
    // A path that starts with "//" on a URL without a host would read back as a host: "/." guards
    // it.
    if (!c.has_host && !c.opaque_path && out.size() >= c.pathname_start + 2 &&
        out[c.pathname_start] == '/' && out[c.pathname_start + 1] == '/') {
        out.insert(c.pathname_start, "/.");
        c.pathname_start += 2;
        if (c.search_start != npos) c.search_start += 2;
        if (c.hash_start != npos) c.hash_start += 2;
    }
    return Url(std::move(out), c);
}

}  // namespace platform::url
