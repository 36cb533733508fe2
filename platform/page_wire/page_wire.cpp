/*
 * Takes a page call's text apart and writes the text of its answer. read_call scans the envelope
 * up to the arguments and hands these on unparsed, as a view into the caller's text, which must
 * therefore stay alive until parse_arguments has turned them into a value. Failures come back as
 * refusal messages in the result. resolved_text and rejected_text build the two answers around the
 * call's id.
 */
#include "platform/page_wire/page_wire.hpp"

#include <charconv>

#include "platform/page_wire/json_reader.hpp"
#include "platform/page_wire/json_text.hpp"

namespace platform::page_wire {
namespace {

using Json = nlohmann::json;

const char* const not_well_formed = "invalid arguments: the call is not well formed";

std::string name_too_long() {
    return "invalid arguments: the command name is longer than " +
           std::to_string(max_command_bytes) + " bytes";
}

std::string too_large() {
    return "invalid arguments: the call is larger than " + std::to_string(max_call_bytes) +
           " bytes";
}

enum class StringFault { none, not_formed, too_long };

// The JSON string starting at `at` (its opening quote), of at most `longest` bytes between its
// quotes as written, decoded into `out`; `at` moves past it.
StringFault read_string(std::string_view text, std::size_t& at, std::size_t longest,
                        std::string& out) {
    // `start` stays on the opening quote, so the closing quote of a string of exactly `longest`
    // bytes lies at start + longest + 1. With a limit of 3, "abc" ends at offset 4 and passes;
    // "abcd" takes the scan to 5 and is too long.
    std::size_t start = at++;
    while (at < text.size() && at - start <= longest + 1) {
        // Skips the escaped character too, so that \" does not end the string. This can carry `at`
        // past the end of the text, which the checks after the loop allow for.
        if (text[at] == '\\')
            at += 2;
        else if (text[at] == '"')
            break;
        else
            ++at;
    }
    if (at - start > longest + 1) return StringFault::too_long;
    if (at >= text.size() || text[at] != '"') return StringFault::not_formed;
    ++at;
    // One string token: nothing here can nest.
    Json value = Json::parse(text.substr(start, at - start), nullptr, false);
    // With exceptions off, a bad escape or broken UTF-8 gives a discarded value, which is not a
    // string.
    if (!value.is_string()) return StringFault::not_formed;
    out = value.get<std::string>();
    return StringFault::none;
}

// Moves `at` only on a match, so read_call can try "args" and then "unsendable" from the same
// place.
bool skip(std::string_view text, std::size_t& at, std::string_view expected) {
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
}

}  // namespace

CallText read_call(std::string_view text) {
    CallText call;
    try {
        std::size_t at = 0;
        if (!skip(text, at, "{\"id\":")) {
            call.problem = not_well_formed;
            return call;
        }
        // Counts up to 16, one more than allowed, so that an id too long is noticed instead of
        // being cut short. Fifteen digits fit easily in 64 bits.
        std::size_t digits = 0;
        while (at + digits < text.size() && digits <= 15 && text[at + digits] >= '0' &&
               text[at + digits] <= '9')
            ++digits;
        std::int64_t id = 0;
        if (digits == 0 || digits > 15 ||
            std::from_chars(text.data() + at, text.data() + at + digits, id).ec != std::errc()) {
            call.problem = not_well_formed;
            return call;
        }
        // Set before the rest is checked, so a refusal of what follows can still name its call.
        call.id = id;
        at += digits;
        if (!skip(text, at, ",\"command\":") || at >= text.size() || text[at] != '"') {
            call.problem = not_well_formed;
            return call;
        }
        std::string command;
        switch (read_string(text, at, max_command_bytes, command)) {
            case StringFault::none: break;
            case StringFault::too_long: call.problem = name_too_long(); return call;
            case StringFault::not_formed: call.problem = not_well_formed; return call;
        }
        // Checked only once the command is known, and before the arguments are looked at. The
        // command goes out with the reason, which leaves off the prefix that parse_arguments puts
        // on the same message.
        if (text.size() > max_call_bytes) {
            call.command = std::move(command);
            call.unsendable = too_large().substr(std::string_view("invalid arguments: ").size());
            return call;
        }
        if (skip(text, at, ",\"args\":")) {
            call.command = std::move(command);
            call.rest = text.substr(at);
            return call;
        }
        // Arguments the page could not write: the page's reason travels in their place, to be
        // answered after the access check like any other refusal of the arguments.
        std::string reason;
        // The reason must be followed by the closing brace and nothing else. A reason over its
        // limit makes the whole call not well formed.
        if (!skip(text, at, ",\"unsendable\":") || at >= text.size() || text[at] != '"' ||
            read_string(text, at, max_reason_bytes, reason) != StringFault::none ||
            text.substr(at) != "}") {
            call.problem = not_well_formed;
            return call;
        }
        // `call.command` is filled only on the paths that accept the header, so a call refused as
        // not well formed carries no command.
        call.command = std::move(command);
        call.unsendable = std::move(reason);
    } catch (...) {
        call.problem = not_well_formed;  // out of memory, at worst
    }
    return call;
}

platform::Result<Json> parse_arguments(std::string_view rest) {
    if (rest.size() > max_call_bytes) return platform::fail(too_large());
    // The last byte must be the envelope's own brace, which is cut off before parsing: from
    // {"a":1}} the reader gets {"a":1}.
    if (rest.empty() || rest.back() != '}') return platform::fail(not_well_formed);
    Json value;
    switch (read_json(rest.substr(0, rest.size() - 1), max_depth, value)) {
        case ReadFault::none: return value;
        case ReadFault::too_deep:
            return platform::fail("invalid arguments: the arguments are nested deeper than " +
                                  std::to_string(max_depth) + " levels");
        case ReadFault::not_json: break;
    }
    return platform::fail("invalid arguments: the arguments are not valid JSON");
}

namespace {

void append_value(std::string& out, const Json& value) {
    // When append_quoted refuses the bytes it leaves `out` as it was, so the dump below can write
    // the whole value afresh.
    if (value.is_string() && append_quoted(out, value.get_ref<const std::string&>())) return;
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// With id 7 and the string hi the text is {"id":7,"ok":true,"value":"hi"}.
std::string resolved_text(const Json& id, const Json& value) {
    std::string text = "{\"id\":";
    append_value(text, id);
    text += ",\"ok\":true,\"value\":";
    append_value(text, value);
    text += '}';
    return text;
}

std::string rejected_text(const Json& id, std::string_view error) {
    std::string text = "{\"error\":";
    // An error that is not UTF-8 is wrapped as a JSON value, so that append_value writes it with
    // the bad bytes replaced instead of failing the answer.
    if (!append_quoted(text, error)) append_value(text, Json(std::string(error)));
    text += ",\"id\":";
    append_value(text, id);
    text += ",\"ok\":false}";
    return text;
}

}  // namespace platform::page_wire
