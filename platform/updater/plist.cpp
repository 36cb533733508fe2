/*
 * Turns the XML into a map of strings in one pass from left to right, without building a tree. The
 * parser asks the scanner for a tag, decides from its name what must follow, and then either takes
 * the text up to the closing tag or skips the whole element. These steps share one cursor, so
 * their order matters: each starts where the last one stopped. Anything out of place ends the
 * parse with an error and no partial map, and the file reader puts the path in front of that
 * error.
 */
#include "platform/updater/plist.hpp"

#include <cstdint>
#include <optional>

#include "platform/files/files.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::updater {
namespace {

// One tag as read between '<' and '>': "</dict>" gives the name "dict" with closing set, "<true/>"
// gives "true" with empty set.
struct Tag {
    std::string name;  // without '/' and attributes
    bool closing = false;
    bool empty = false;  // <true/>
};

// A forward-only cursor over the text. It knows nothing of nesting or of which tags are allowed;
// the caller keeps that order.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    // The next element tag, skipping text, declarations, comments and processing instructions.
    std::optional<Tag> next_tag() {
        while (true) {
            std::size_t lt = s_.find('<', pos_);
            if (lt == std::string_view::npos) return std::nullopt;
            pos_ = lt;
            // Comments are handled before the general case because they may contain '>': in "<!--
            // a > b -->" the search for '>' below would stop in the middle and read the rest as
            // markup.
            if (s_.substr(pos_, 4) == "<!--") {
                std::size_t end = s_.find("-->", pos_ + 4);
                if (end == std::string_view::npos) return std::nullopt;
                pos_ = end + 3;
                continue;
            }
            std::size_t gt = s_.find('>', pos_);
            if (gt == std::string_view::npos) return std::nullopt;
            std::string_view inner = s_.substr(pos_ + 1, gt - pos_ - 1);
            // The cursor moves past the tag before the filter below, so a skipped declaration is
            // not found again by the next round.
            pos_ = gt + 1;
            if (inner.empty() || inner[0] == '?' || inner[0] == '!') continue;
            Tag tag;
            if (inner[0] == '/') {
                tag.closing = true;
                inner.remove_prefix(1);
            }
            // The slash goes first and the name is cut afterwards, so "<dict />" becomes "dict "
            // and then "dict". With no blank, name_end is npos and the whole of inner is the name.
            if (!inner.empty() && inner.back() == '/') {
                tag.empty = true;
                inner.remove_suffix(1);
            }
            std::size_t name_end = inner.find_first_of(" \t\r\n");
            tag.name = std::string(inner.substr(0, name_end));
            return tag;
        }
    }

    // Text up to the closing tag `name`, entities decoded.
    std::optional<std::string> text_until_close(std::string_view name) {
        std::string close = "</" + std::string(name) + ">";
        std::size_t end = s_.find(close, pos_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view raw = s_.substr(pos_, end - pos_);
        // Steps over the closing tag too, so the next call of next_tag sees the element after it.
        pos_ = end + close.size();
        return decode(raw);
    }

    // Skips the rest of an element whose opening tag `name` was just read.
    bool skip_element(const std::string& name) {
        // Only tags of the same name change the depth. For "<dict><dict></dict></dict>" with the
        // first tag already read, it goes 1, 2, 1, 0. An empty tag opens and closes at once and so
        // leaves it alone.
        int depth = 1;
        while (depth > 0) {
            auto tag = next_tag();
            if (!tag) return false;
            if (tag->empty) continue;
            if (tag->name == name) depth += tag->closing ? -1 : 1;
        }
        return true;
    }

private:
    // The code point of "#65" or "#x41" (after the '#'), when it is a character XML allows:
    // a surrogate or a value past U+10FFFF has no UTF-8 form, and a control character or
    // U+FFFE/U+FFFF is not text, so a bundle name could not hold it.
    static std::optional<char32_t> character_reference(std::string_view digits) {
        // Decimal unless an 'x' leads: "x41" is read as 4, then 4 * 16 + 1 = 65, the letter A. The
        // 'x' must be lower case, while the digits may be either.
        int base = 10;
        if (!digits.empty() && digits[0] == 'x') {
            base = 16;
            digits.remove_prefix(1);
        }
        if (digits.empty()) return std::nullopt;
        std::uint32_t code = 0;
        for (char c : digits) {
            int digit = c >= '0' && c <= '9'                 ? c - '0'
                        : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : -1;
            if (digit < 0) return std::nullopt;
            code = code * base + digit;
            // Checked after each digit, so code is at most 0x10FFFF when it is next multiplied,
            // and the product fits 32 bits however many digits follow.
            if (code > 0x10FFFF) return std::nullopt;  // before it could overflow
        }
        bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       code >= 0x10000;
        if (!allowed) return std::nullopt;
        return static_cast<char32_t>(code);
    }

    // Copies the text and replaces each entity in a single pass, so "&amp;lt;" becomes "&lt;" and
    // is not decoded again. An unknown entity, or '&' without a later ';', fails the whole text.
    static std::optional<std::string> decode(std::string_view raw) {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            std::size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos) return std::nullopt;
            // In "a&amp;b" i is 1 and semi is 5, so the three characters from 2 are taken: "amp".
            std::string_view entity = raw.substr(i + 1, semi - i - 1);
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#') {
                auto code = character_reference(entity.substr(1));
                if (!code) return std::nullopt;
                utf8::append(out, *code);
            } else {
                return std::nullopt;
            }
            // The loop's own increment then steps past the ';'.
            i = semi;
        }
        return out;
    }

    // A view, not a copy: the text must outlive the scanner.
    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

// Expects "plist", then "dict", then pairs of a key and a value until the dictionary closes; what
// follows that is not read.
Result<PlistStrings> parse_plist_strings(std::string_view xml) {
    Scanner scan(xml);
    auto plist = scan.next_tag();
    if (!plist || plist->name != "plist" || plist->closing) return fail("not an XML property list");
    auto dict = scan.next_tag();
    if (!dict || dict->name != "dict" || dict->closing)
        return fail("the property list holds no dictionary");
    if (dict->empty) return PlistStrings{};

    PlistStrings out;
    while (true) {
        auto tag = scan.next_tag();
        if (!tag) return fail("the property list ends inside its dictionary");
        // This can only be the top-level dictionary's end, since a nested one is consumed whole by
        // skip_element below.
        if (tag->closing && tag->name == "dict") return out;
        if (tag->name != "key" || tag->closing || tag->empty)
            return fail("the property list's dictionary is malformed");
        auto key = scan.text_until_close("key");
        if (!key) return fail("the property list's dictionary is malformed");
        auto value = scan.next_tag();
        if (!value || value->closing)
            return fail("the property list's key " + *key + " has no value");
        // An empty element has no closing tag to look for. "<string/>" is stored as an empty
        // string; others, such as "<true/>", are dropped.
        if (value->empty) {
            if (value->name == "string") out[*key] = "";
            continue;
        }
        if (value->name == "string") {
            auto text = scan.text_until_close("string");
            if (!text) return fail("the property list's value for " + *key + " is malformed");
            // When a key occurs twice, the later string replaces the earlier one.
            out[*key] = std::move(*text);
        } else if (!scan.skip_element(value->name)) {
            return fail("the property list's value for " + *key + " is malformed");
        }
    }
}

Result<PlistStrings> read_plist_strings(const std::filesystem::path& file) {
    auto text = files::read_small(file, plist_limit, files::Links::refuse);
    if (!text) return fail("cannot read " + text.error().message);
    auto strings = parse_plist_strings(*text);
    if (!strings) return fail(file.string() + ": " + strings.error().message);
    return strings;
}

}  // namespace platform::updater
