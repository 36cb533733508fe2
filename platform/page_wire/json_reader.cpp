/*
 * Builds an nlohmann value from JSON text in one forward pass, keeping open containers on an
 * explicit stack instead of recursing. Both read_json overloads end in Reader::run, which places
 * each value in a slot, then asks for the next slot in the innermost open container or closes it.
 * The reading methods share one cursor and leave it just past what they accepted. A refusal ends
 * the whole read, and read_json then clears whatever was partly built, so callers see a complete
 * value or null.
 */
#include "platform/page_wire/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/page_wire/json_text.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::page_wire {
namespace {

using Json = nlohmann::json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of one hex digit, either case, or -1 for another character, which hex4 turns into a
// refusal.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Good for one run, since the cursor is not rewound. It views the text and the rules without
// copying them, so both must outlive it.
class Reader {
public:
    Reader(std::string_view text, const ReadRules& rules)
        : p_(text.data()), end_(text.data() + text.size()), rules_(rules) {}

    // Gives `none` only when the text holds exactly one value with nothing but white space around
    // it. On a fault `root` may hold a partial value.
    ReadFault run(Json& root) {
        if (rules_.skip_byte_order_mark && end_ - p_ >= 3 &&
            std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
        // Containers still open, innermost last. Each points into its parent, which takes no new
        // member while a child is open, so the pointers stay good.
        std::vector<Json*> open;
        Json* slot = &root;
        for (;;) {
            // A value goes into `slot`.
            skip_space();
            // Reached for an empty text and for one that stops after a comma, a colon or an
            // opening bracket.
            if (p_ == end_) return ReadFault::not_json;
            char c = *p_;
            bool opened = false;
            if (c == '{' || c == '[') {
                // Checked before the container is built, and an empty one counts too. With
                // max_depth 2, "[[1]]" passes, while the third bracket of "[[[" finds two open and
                // 3 > 2 stops the read.
                if (open.size() + 1 > rules_.max_depth) return ReadFault::too_deep;
                ++p_;
                *slot = c == '{' ? Json::object() : Json::array();
                open.push_back(slot);
                skip_space();
                char close = c == '{' ? '}' : ']';
                // An empty container is closed here because member_slot takes for granted that a
                // member follows. That is also why "[1,]" is refused: after the comma a value is
                // due, and "]" starts none.
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    open.pop_back();
                } else {
                    opened = true;
                }
            } else if (c == '"') {
                std::string text;
                if (!string(text)) return ReadFault::not_json;
                *slot = std::move(text);
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (literal("true"))
                    *slot = true;
                else if (literal("false"))
                    *slot = false;
                else if (literal("null"))
                    *slot = nullptr;
                else
                    return ReadFault::not_json;
            } else if (c == '-' || is_digit(c)) {
                if (!number(*slot)) return ReadFault::not_json;
            } else {
                return ReadFault::not_json;
            }

            // Where the next value goes: the first member of what just opened, or the next
            // member of an open container once the value just read is closed.
            if (opened) {
                // For {"a":[1]} the object opens and its slot is the value of "a"; the array goes
                // there and opens in turn, and its slot takes the 1. The loop below then closes
                // both.
                slot = member_slot(*open.back());
                if (!slot) return ReadFault::not_json;
                continue;
            }
            // Runs once for each closing bracket in a row, since closing a container also
            // completes a value of its parent. A comma leaves the loop with a new slot.
            for (;;) {
                skip_space();
                // With nothing open the root is complete, so only the end of the text may follow;
                // "1 2" is refused here.
                if (open.empty()) return p_ == end_ ? ReadFault::none : ReadFault::not_json;
                if (p_ == end_) return ReadFault::not_json;
                Json& container = *open.back();
                char close = container.is_object() ? '}' : ']';
                if (*p_ == ',') {
                    ++p_;
                    slot = member_slot(container);
                    if (!slot) return ReadFault::not_json;
                    break;
                }
                if (*p_ != close) return ReadFault::not_json;
                ++p_;
                open.pop_back();
            }
        }
    }

private:
    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // A new member of `container`: for an object its key and colon are read here. A later
    // duplicate key replaces the earlier value, as nlohmann's parser does.
    Json* member_slot(Json& container) {
        if (container.is_array()) {
            // The null is a placeholder that the next value overwrites. Growing the array may move
            // its elements, which is harmless as `container` is the innermost one open and no
            // pointer on the stack leads into it.
            container.push_back(nullptr);
            return &container.back();
        }
        skip_space();
        if (p_ == end_ || *p_ != '"') return nullptr;
        std::string key;
        if (!string(key)) return nullptr;
        skip_space();
        if (p_ == end_ || *p_ != ':') return nullptr;
        ++p_;
        // The slot is the entry for this key, made as null when new. For a repeated key it is the
        // earlier entry, whose value the next assignment replaces.
        return &container[std::move(key)];
    }

    // Leaves the cursor alone on a mismatch, so run() can try one word after another. What follows
    // the word is not looked at here: in "truex" the x is refused by run(), which wants a comma, a
    // closing bracket or the end.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // At the opening quote.
    bool string(std::string& out) {
        ++p_;
        for (;;) {
            const char* run = plain_run(p_, end_);
            out.append(p_, run);
            p_ = run;
            // The text ended before the closing quote.
            if (p_ == end_) return false;
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            if (*p_ != '\\') return false;  // a control character or broken UTF-8
            if (end_ - p_ < 2) return false;
            char e = p_[1];
            // Both bytes of the escape are passed before the switch, since hex4 expects the cursor
            // on the first hex digit.
            p_ += 2;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    int unit = hex4();
                    if (unit < 0) return false;
                    // May move the cursor over a second escape, when the two form a surrogate
                    // pair.
                    auto point = code_point(static_cast<std::uint32_t>(unit));
                    if (!point) return false;
                    utf8::append(out, *point);
                    break;
                }
                default: return false;
            }
        }
    }

    // The code point that the escape just read begins (a high surrogate takes the escape of its
    // low one); nothing when the text is refused.
    std::optional<char32_t> code_point(std::uint32_t unit) {
        constexpr char32_t replacement = 0xFFFD;
        const bool replace = rules_.replace_lone_surrogates;
        auto lone = [&]() -> std::optional<char32_t> {
            if (replace) return replacement;
            return std::nullopt;
        };
        // A low surrogate with no high one before it. One that follows its high surrogate is
        // consumed below and never gets here.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return lone();
        // Outside the surrogate range the unit is itself the code point.
        if (unit < 0xD800 || unit > 0xDBFF) return unit;
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return lone();
        const char* second = p_;
        p_ += 2;
        int low = hex4();
        // Broken hex digits are a syntax error, not a lone surrogate, so the text is refused even
        // when lone ones are replaced.
        if (low < 0) return std::nullopt;
        if (low < 0xDC00 || low > 0xDFFF) {
            p_ = second;  // with JSON.parse's rules the next escape stands on its own
            return lone();
        }
        return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
    }

    // Four hex digits as a number, "00e9" giving 14 * 16 + 9 = 233. The cursor moves only when all
    // four are good; otherwise the result is -1.
    int hex4() {
        if (end_ - p_ < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_value(p_[i]);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        p_ += 4;
        return value;
    }

    // Walks JSON's number grammar first, because from_chars alone would also take forms JSON
    // forbids, such as "1." or "01". The conversion then works on exactly the bytes from `start`
    // to the cursor.
    bool number(Json& out) {
        const char* start = p_;
        bool negative = *p_ == '-';
        if (negative) ++p_;
        // A leading zero stands alone: "01" is read as 0, and run() then refuses the 1 that
        // follows.
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && is_digit(*p_)) ++p_;
        } else {
            return false;
        }
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
            integer = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
            integer = false;
        }
        // As nlohmann: integers that fit stay integers (signed when negative), others are doubles.
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = value;
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                // Fails for an integer too large for 64 bits, such as 18446744073709551616, which
                // then goes on to be read as a double.
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = value;
                    return true;
                }
            }
        }
        double value = 0;
        auto result = std::from_chars(start, p_, value);
        // The same error code covers too large and too small, and `value` is left unset by it, so
        // overflows() tells them apart: 1e-400 becomes zero with its sign kept, 1e400 an infinity
        // or a refusal.
        if (result.ec == std::errc::result_out_of_range) {
            if (!overflows(start, p_))
                value = *start == '-' ? -0.0 : 0.0;
            else if (rules_.infinite_numbers)
                value = *start == '-' ? -HUGE_VAL : HUGE_VAL;
            else
                return false;  // nlohmann refuses what has no finite value
        } else if (result.ec != std::errc() || result.ptr != p_) {
            return false;
        }
        out = value;
        return true;
    }

    // Whether a number beyond the range of double lies above it (else it is too close to zero).
    static bool overflows(const char* start, const char* end) {
        // Adds the decimal exponent of the first significant digit to the written one. For 1e400
        // that is 0 + 400, above the range; for 0.001e-400 it is -3 - 400, below it.
        const char* p = *start == '-' ? start + 1 : start;
        long magnitude = 0;  // the decimal exponent of the first significant digit
        bool seen = false;
        long int_digits = 0, leading_fraction_zeros = 0;
        for (; p < end && is_digit(*p); ++p) {
            if (*p != '0') seen = true;
            if (seen) ++int_digits;
        }
        if (p < end && *p == '.') {
            for (++p; p < end && is_digit(*p); ++p) {
                if (seen) continue;
                if (*p == '0')
                    ++leading_fraction_zeros;
                else
                    seen = true;
            }
        }
        // 120 has three integer digits, so 2; 0.001 has two zeros after the point, so -3.
        magnitude = int_digits > 0 ? int_digits - 1 : -leading_fraction_zeros - 1;
        long exponent = 0;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool down = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            for (; p < end; ++p)
                if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
            if (down) exponent = -exponent;
        }
        // Comparing with zero is enough only because the number is already known to be out of
        // range, hence far from 1 in one direction or the other.
        return magnitude + exponent > 0;
    }

    // The next unread byte. The text need not end in a null, so each read through it must first be
    // checked against `end_`.
    const char* p_;
    const char* end_;
    const ReadRules& rules_;
};

}  // namespace

ReadFault read_json(std::string_view text, std::size_t max_depth, Json& out) {
    // The rules left out here take their defaults from ReadRules. The temporary lives until the
    // call returns, as long as the Reader refers to it.
    return read_json(text, ReadRules{max_depth}, out);
}

ReadFault read_json(std::string_view text, const ReadRules& rules, Json& out) {
    out = nullptr;
    ReadFault fault;
    try {
        fault = Reader(text, rules).run(out);
    } catch (...) {
        fault = ReadFault::not_json;  // out of memory, at worst
    }
    // Drops the containers and members built before the fault.
    if (fault != ReadFault::none) out = nullptr;
    return fault;
}

}  // namespace platform::page_wire
