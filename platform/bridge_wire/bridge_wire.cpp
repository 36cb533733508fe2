/*
 * Splits a page call's text into id, command and raw arguments, and leaves parsing the arguments
 * to parse_arguments. read_call matches the fixed layout {"id":N,"command":"...","args":...} byte
 * by byte, so another key order or a space before a key is refused. Failures come back as text, in
 * the call's problem or in a failed result.
 */
#include "platform/bridge_wire/bridge_wire.hpp"

#include <charconv>

namespace bridge_wire {
namespace {

using Json = nlohmann::json;

const char* const not_well_formed = "invalid arguments: the call is not well formed";

std::string too_large() {
    return "invalid arguments: the call is larger than " + std::to_string(max_call_bytes) +
           " bytes";
}

// The command's JSON string starting at `at` (its opening quote), decoded; `at` moves past it.
std::optional<std::string> read_command(const std::string& text, std::size_t& at) {
    std::size_t start = at++;
    // The limit counts raw bytes between the quotes, escapes undecoded, and ends the scan early
    // when the closing quote is missing.
    while (at < text.size() && at - start <= max_command_bytes + 1) {
        // Steps over the escaped character so that \" does not end the string. This can carry `at`
        // past the end, hence the size test after the loop.
        if (text[at] == '\\') at += 2;
        else if (text[at] == '"') break;
        else ++at;
    }
    if (at >= text.size() || text[at] != '"' || at - start > max_command_bytes + 1)
        return std::nullopt;
    ++at;
    // One string token: nothing here can nest.
    Json name = Json::parse(std::string_view(text).substr(start, at - start), nullptr, false);
    if (!name.is_string()) return std::nullopt;
    return name.get<std::string>();
}

bool skip(const std::string& text, std::size_t& at, std::string_view expected) {
    // compare throws if `at` is past the end; at exactly the end it just fails to match.
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
}

}  // namespace

CallText read_call(std::string text) {
    CallText call;
    try {
        std::size_t at = 0;
        if (!skip(text, at, "{\"id\":")) {
            call.problem = not_well_formed;
            return call;
        }
        std::size_t digits = 0;
        // Counts up to 16 digits, enough to see that an id is too long; 15 always fit in 64 bits.
        while (at + digits < text.size() && digits <= 15 && text[at + digits] >= '0' &&
               text[at + digits] <= '9')
            ++digits;
        std::int64_t id = 0;
        if (digits == 0 || digits > 15 ||
            std::from_chars(text.data() + at, text.data() + at + digits, id).ec != std::errc()) {
            call.problem = not_well_formed;
            return call;
        }
        call.id = id;
        at += digits;
        // Comes after the id is stored, so an oversized call's problem still carries its id.
        if (text.size() > max_call_bytes) {
            call.problem = too_large();
            return call;
        }
        std::optional<std::string> command;
        if (!skip(text, at, ",\"command\":") || at >= text.size() || text[at] != '"' ||
            !(command = read_command(text, at)) || !skip(text, at, ",\"args\":")) {
            call.problem = not_well_formed;
            return call;
        }
        call.command = std::move(*command);
        // The rest keeps the call's own closing brace: {"id":7,"command":"open","args":{"a":1}}
        // leaves {"a":1}}, and parse_arguments drops the last one.
        text.erase(0, at);
        call.rest = std::move(text);
    } catch (...) {
        call.problem = not_well_formed;  // out of memory, at worst
    }
    return call;
}

platform::Result<Json> parse_arguments(std::string_view rest) {
    if (rest.size() > max_call_bytes) return platform::fail(too_large());
    if (rest.empty() || rest.back() != '}') return platform::fail(not_well_formed);
    std::string_view args = rest.substr(0, rest.size() - 1);
    // Measured before the parse, so too deep a text builds no values.
    if (nesting_depth(args, max_depth) > max_depth)
        return platform::fail("invalid arguments: the arguments are nested deeper than " +
                              std::to_string(max_depth) + " levels");
    try {
        Json value = Json::parse(args, nullptr, false);
        if (value.is_discarded())
            return platform::fail("invalid arguments: the arguments are not valid JSON");
        return value;
    } catch (...) {
        return platform::fail("invalid arguments: the arguments could not be read");
    }
}

// Counts brackets outside strings without pairing their kinds, which the parser checks.
// [{"a":[1]}] gives 3; with give_up_after 2 the scan ends at the third opening bracket, also
// returning 3.
std::size_t nesting_depth(std::string_view json, std::size_t give_up_after) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > give_up_after) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace bridge_wire
