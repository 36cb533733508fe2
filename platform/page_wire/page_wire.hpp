#pragma once
// The text of one page call on its way from the relay to the shell, its answer's text on the way
// back, and the limits that keep a hostile page from making the shell do unbounded work. The page
// API writes every call as
//
//   {"id":<1 to 15 digits>,"command":<JSON string>,"args":<JSON value>}
//
// exactly so, without spaces; or, for arguments that JSON cannot carry (a cycle, a BigInt, a
// throwing toJSON), the page's reason in their place, so the shell refuses the call only after
// its access check, as it refuses any other arguments:
//
//   {"id":<1 to 15 digits>,"command":<JSON string>,"unsendable":<JSON string>}
// The id and the command are read by scanning, with no JSON parse, so
// a caller without the right can be refused before anything looks at the arguments; the rest is
// parsed only after the access check, and only when it is small enough, by a reader that stops at
// `max_depth` (json_reader.hpp): copying, writing and comparing a value recurse, so nothing nested
// deeper is ever built.
//
// The relay enforces the in-flight bounds for its document before anything crosses to the shell
// (platform/linux/desktop/page_scripts.hpp); the shell enforces the size and depth again on what
// arrives.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::page_wire {

// One call's text, envelope included: room for a 10 MB payload.
inline constexpr std::size_t max_call_bytes = 16 * 1024 * 1024;
// Nesting of arrays and objects in the arguments, the outermost counting as one.
inline constexpr std::size_t max_depth = 128;
inline constexpr std::size_t max_command_bytes = 256;  // between its quotes, as written
inline constexpr std::size_t max_reason_bytes = 1024;  // of an unsendable call's reason, as written

// Per document, in the relay. A flood of one command cannot crowd out another (the page's
// close_answer must get through while it floods update_state), and large calls share a budget.
inline constexpr int max_calls_in_flight = 64;     // of one command
inline constexpr int max_commands_in_flight = 32;  // distinct commands with calls in flight
// Above this, a call is large: it counts against the budget below, and the shell parses its
// arguments away from the main thread (16 MiB of small values take about half a second).
inline constexpr std::size_t large_call_bytes = 4 * 1024;
inline constexpr std::size_t max_large_bytes_in_flight = 2 * max_call_bytes;

// The refusal of a call the shell let go unanswered (a reply dropped, an answer that could not be
// written): the relay gives it, so that every call settles.
inline constexpr const char* unanswered = "the shell did not answer the call";

// The header of a call, read without parsing its arguments.
struct CallText {
    std::optional<std::int64_t> id;  // whenever the text begins with one
    std::string command;
    std::string_view rest;  // into the text: everything after "args": (arguments, closing brace)
    // In place of arguments: why the page could not write them.
    std::optional<std::string> unsendable;
    std::string problem;  // non-empty: the refusal for a text that is not a call
};

// Takes the text apart. An oversized text keeps its header and comes out as an unsendable call, so
// its caller, too, is refused only after the access check.
CallText read_call(std::string_view text);

// The arguments from `CallText::rest`; the error's message is the page's refusal text, beginning
// "invalid arguments: ".
platform::Result<nlohmann::json> parse_arguments(std::string_view rest);

// The answer's text, as the page API reads it: {"id":..,"ok":true,"value":..} or
// {"error":..,"id":..,"ok":false}. A string is written straight from its bytes; only a value of
// another kind, or text that is not UTF-8, goes through nlohmann's writer (which replaces what
// is not UTF-8).
std::string resolved_text(const nlohmann::json& id, const nlohmann::json& value);
std::string rejected_text(const nlohmann::json& id, std::string_view error);

}  // namespace platform::page_wire
