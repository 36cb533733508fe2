#include "tools/url/json_request.hpp"

#include <cstdint>

#include "platform/text/utf8.hpp"

namespace varnex_url {

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool RequestReader::read(std::string_view line, Request& r) {
    p_ = line.data();
    end_ = p_ + line.size();
    r.has_input = false;
    r.base_ok = true;
    r.has_base = false;
    ws();
    if (p_ == end_ || *p_ != '{') return false;
    ++p_;
    ws();
    if (p_ < end_ && *p_ == '}') {
        ++p_;
    } else {
        while (true) {
            ws();
            key_.clear();
            if (!string(&key_)) return false;
            ws();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            ws();
            bool is_string = p_ < end_ && *p_ == '"';
            if (key_ == "input") {
                r.has_input = is_string;
                if (is_string) {
                    r.input.clear();
                    if (!string(&r.input)) return false;
                } else if (!skip_value()) {
                    return false;
                }
            } else if (key_ == "base") {
                r.has_base = true;
                r.base_ok = is_string;
                if (is_string) {
                    r.base.clear();
                    if (!string(&r.base)) return false;
                } else if (!skip_value()) {
                    return false;
                }
            } else if (!skip_value()) {
                return false;
            }
            ws();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                break;
            }
            return false;
        }
    }
    ws();
    return p_ == end_;
}

// A JSON string at p_; appended unescaped to *out when out is set. Lone surrogate escapes become
// U+FFFD, as a UTF-16 string would turn into UTF-8.
bool RequestReader::string(std::string* out) {
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    while (true) {
        const char* run = p_;
        while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
            ++p_;
        if (out && p_ != run) out->append(run, static_cast<size_t>(p_ - run));
        if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
        if (*p_ == '"') {
            ++p_;
            return true;
        }
        ++p_;  // backslash
        if (p_ == end_) return false;
        char e = *p_++;
        char simple = 0;
        switch (e) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            default: return false;
        }
        if (simple) {
            if (out) out->push_back(simple);
            continue;
        }
        auto read4 = [&](uint32_t& v) {
            if (end_ - p_ < 4) return false;
            v = 0;
            for (int i = 0; i < 4; ++i) {
                int h = hex(p_[i]);
                if (h < 0) return false;
                v = v * 16 + static_cast<uint32_t>(h);
            }
            p_ += 4;
            return true;
        };
        uint32_t cp;
        if (!read4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* save = p_;
            p_ += 2;
            uint32_t lo;
            if (!read4(lo)) return false;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
                p_ = save;  // the next escape stands on its own
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (out) varnex::utf8::append(*out, cp);
    }
}

bool RequestReader::literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
        return false;
    p_ += word.size();
    return true;
}

bool RequestReader::number() {
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (p_ < end_ && *p_ == '-') ++p_;
    if (!digit()) return false;
    if (*p_ == '0')
        ++p_;
    else
        while (digit()) ++p_;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (!digit()) return false;
        while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (!digit()) return false;
        while (digit()) ++p_;
    }
    return true;
}

// Any JSON value, without recursion: deep nesting in hostile input must not exhaust the stack.
bool RequestReader::skip_value() {
    stack_.clear();
    while (true) {
        ws();
        if (p_ == end_) return false;
        char c = *p_;
        bool scalar_done = true;
        if (c == '"') {
            if (!string(nullptr)) return false;
        } else if (c == '{' || c == '[') {
            ++p_;
            ws();
            if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
                ++p_;
            } else {
                stack_.push_back(c);
                if (c == '{') {
                    if (!string(nullptr)) return false;
                    ws();
                    if (p_ == end_ || *p_ != ':') return false;
                    ++p_;
                }
                scalar_done = false;
            }
        } else if (c == 't') {
            if (!literal("true")) return false;
        } else if (c == 'f') {
            if (!literal("false")) return false;
        } else if (c == 'n') {
            if (!literal("null")) return false;
        } else if (!number()) {
            return false;
        }
        if (!scalar_done) continue;
        // A value ended: close containers or move to the next member.
        while (true) {
            if (stack_.empty()) return true;
            ws();
            if (p_ == end_) return false;
            char open = stack_.back();
            if (*p_ == ',') {
                ++p_;
                if (open == '{') {
                    ws();
                    if (!string(nullptr)) return false;
                    ws();
                    if (p_ == end_ || *p_ != ':') return false;
                    ++p_;
                }
                break;
            }
            if (*p_ == (open == '{' ? '}' : ']')) {
                ++p_;
                stack_.pop_back();
                continue;
            }
            return false;
        }
    }
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hexd[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        if (p != run) out.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default: {
                char u[6] = {'\\', 'u', '0', '0', hexd[c >> 4], hexd[c & 15]};
                out.append(u, 6);
            }
        }
    }
    out.push_back('"');
}

}  // namespace varnex_url
