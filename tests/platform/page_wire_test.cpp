// The page call's text as the shell reads it: the header without a parse, the arguments only
// within the size and depth limits. Inputs are what a hostile page can forge past the page API.
#include "platform/page_wire/page_wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::page_wire::max_call_bytes;
using platform::page_wire::max_depth;

// The brackets balance, so the nesting is exactly n levels and the text 2n bytes: arrays(2) is
// "[[]]".
std::string arrays(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }
// Each level is one object under the key "a", with a 1 in the innermost: objects(2) is
// {"a":{"a":1}}.
std::string objects(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "{\"a\":";
    return text + "1" + std::string(n, '}');
}
// The keys stand in the order and without the spaces that read_call insists on. Neither argument
// is escaped, so a test can place any text there. With "{}" as args the result ends in "{}}", the
// last brace being the envelope's own.
std::string envelope(const std::string& command, const std::string& args) {
    return "{\"id\":42,\"command\":\"" + command + "\",\"args\":" + args + "}";
}
// A call whose whole text is `bytes` long.
std::string call_of_size(std::size_t bytes) {
    std::string head = "{\"id\":42,\"command\":\"update_state\",\"args\":{\"p\":\"";
    // The head is 47 bytes and the closing quote and braces are 3, so bytes must be at least 50.
    // Anything smaller wraps the unsigned subtraction to a huge length, which the string
    // constructor refuses by throwing.
    return head + std::string(bytes - head.size() - 3, 'x') + "\"}}";
}

TEST(BridgeWire, ReadsTheHeaderOfWhatArrives) {
    struct Case {
        const char* name;
        std::string text;
        // Set as soon as the id itself could be read, even when the call is refused later:
        // {"id":5} gives 5 and a problem. It is empty when the text fails before or within the id.
        std::optional<std::int64_t> id;
        // The rest is what follows "args": up to the end of the text, unparsed, so it still
        // carries the envelope's closing brace.
        std::string command, rest;
        bool refused;
        // Compared only when refused is true. The cases that leave it out expect this general
        // text; just the overlong names have a message of their own.
        std::string problem = "invalid arguments: the call is not well formed";
    };
    // The limits are tried from both sides: a name of 256 bytes passes and 257 does not, an id of
    // 15 digits passes and 16 does not. Fifteen digits stay below 2^53, so such an id is also
    // exact as a JavaScript number.
    const Case cases[] = {
        {"a call", envelope("update_state", "{}"), 42, "update_state", "{}}", false},
        {"escapes in the name", R"({"id":1,"command":"a\"b\u0041\\","args":1})", 1, "a\"bA\\", "1}",
         false},
        {"the arguments untouched", envelope("close_texts", arrays(100000)), 42, "close_texts",
         arrays(100000) + "}", false},
        {"a longest name", envelope(std::string(256, 'n'), "{}"), 42, std::string(256, 'n'), "{}}",
         false},
        {"a name too long", envelope(std::string(257, 'n'), "{}"), 42, "", "", true,
         "invalid arguments: the command name is longer than 256 bytes"},
        {"a name of a megabyte", envelope(std::string(1 << 20, 'n'), "{}"), 42, "", "", true,
         "invalid arguments: the command name is longer than 256 bytes"},
        {"an unsendable call", R"({"id":7,"command":"x","unsendable":"a \"cycle\""})", 7, "x", "",
         false},
        {"an unsendable call with text after it",
         R"({"id":7,"command":"x","unsendable":"cycle"}{})", 7, "", "", true},
        {"an unsendable call whose reason is no string", R"({"id":7,"command":"x","unsendable":1})",
         7, "", "", true},
        {"an unsendable call with a reason too long",
         R"({"id":7,"command":"x","unsendable":")" + std::string(1025, 'r') + "\"}", 7, "", "",
         true},
        {"a space", R"({ "id":1,"command":"update_state","args":{}})", std::nullopt, "", "", true},
        {"args first", R"({"args":[[[],"id":1,"command":"update_state"})", std::nullopt, "", "",
         true},
        {"an id of 16 digits", R"({"id":1234567890123456,"command":"x","args":{}})", std::nullopt,
         "", "", true},
        {"an id of 15 digits", R"({"id":123456789012345,"command":"x","args":{}})", 123456789012345,
         "x", "{}}", false},
        {"a negative id", R"({"id":-1,"command":"x","args":{}})", std::nullopt, "", "", true},
        {"an id only", R"({"id":5})", 5, "", "", true},
        {"a name that is no string", R"({"id":3,"command":["x"],"args":{}})", 3, "", "", true},
        {"an unterminated name", R"({"id":3,"command":"update_state)", 3, "", "", true},
        {"a control character in the name", "{\"id\":3,\"command\":\"a\nb\",\"args\":{}}", 3, "",
         "", true},
        {"no args key", R"({"id":3,"command":"x"})", 3, "", "", true},
        {"empty", "", std::nullopt, "", "", true},
        {"not JSON at all", arrays(100000), std::nullopt, "", "", true},
        {"exactly the size limit", call_of_size(max_call_bytes), 42, "update_state", "", false},
    };
    for (const auto& c : cases) {
        auto call = platform::page_wire::read_call(c.text);
        // Checked before the branch on refusal, because a refused call must still report the id it
        // managed to read.
        EXPECT_EQ(call.id, c.id) << c.name;
        EXPECT_EQ(!call.problem.empty(), c.refused) << c.name << ": " << call.problem;
        if (c.refused) {
            EXPECT_EQ(call.problem, c.problem) << c.name;
            continue;
        }
        EXPECT_EQ(call.command, c.command) << c.name;
        // An empty rest in the table means "not compared". The case at the size limit relies on
        // this, since its real rest is nearly the whole 16 MiB of filler.
        if (!c.rest.empty()) {
            EXPECT_EQ(call.rest, c.rest) << c.name;
        }
    }
}

// Too large to read, but its caller is refused only after the access check, as for any other
// arguments: the call comes out as an unsendable one, command and all.
TEST(BridgeWire, AnOversizedCallKeepsItsHeaderForTheAccessCheck) {
    // One filler byte more than the last case of the table above, which is still accepted at
    // exactly the limit.
    auto call = platform::page_wire::read_call(call_of_size(max_call_bytes + 1));
    EXPECT_EQ(call.id, 42);
    // The size is reported through unsendable and not through problem; a problem here would count
    // as a refusal of the header itself.
    EXPECT_EQ(call.problem, "");
    EXPECT_EQ(call.command, "update_state");
    // The number is max_call_bytes written out (16 * 1024 * 1024), so a change of that constant
    // must change this text too.
    EXPECT_EQ(call.unsendable, "the call is larger than 16777216 bytes");
    EXPECT_TRUE(call.rest.empty());
}

TEST(BridgeWire, AnUnsendableCallCarriesThePagesReason) {
    auto call = platform::page_wire::read_call(
        R"({"id":9,"command":"clipboard.write_text","unsendable":"cyclic \u00e9"})");
    EXPECT_EQ(call.problem, "");
    EXPECT_EQ(call.command, "clipboard.write_text");
    EXPECT_EQ(call.unsendable, "cyclic \xc3\xa9");
    EXPECT_TRUE(call.rest.empty());
}

TEST(BridgeWire, ParsesArgumentsOnlyWithinTheLimits) {
    struct Case {
        const char* name;
        // In the form read_call leaves it, with the envelope's closing brace at the end. That is
        // why the well-formed cases carry one brace more than their JSON needs.
        std::string rest;
        const char* refusal;  // nullptr: parsed
    };
    // The 128 is max_depth written out and has to follow it.
    const char* too_deep = "invalid arguments: the arguments are nested deeper than 128 levels";
    const char* not_json = "invalid arguments: the arguments are not valid JSON";
    const char* not_formed = "invalid arguments: the call is not well formed";
    // Depth is judged before syntax: 200000 open brackets are too deep, while 128 unclosed ones
    // pass the depth check and fail as JSON. Brackets inside strings do not count. In the case
    // "escaped quotes then brackets" the string ends only after \\, so the nesting is the object
    // plus [[1]], three levels.
    const Case cases[] = {
        {"an object", R"({"close":true}})", nullptr},
        {"arrays at the limit", arrays(max_depth) + "}", nullptr},
        {"objects at the limit", objects(max_depth) + "}", nullptr},
        {"arrays past the limit", arrays(max_depth + 1) + "}", too_deep},
        {"objects past the limit", objects(max_depth + 1) + "}", too_deep},
        {"arrays 100000 deep", arrays(100000) + "}", too_deep},
        {"objects 100000 deep", objects(100000) + "}", too_deep},
        {"unterminated and deep", std::string(200000, '[') + "}", too_deep},
        {"unterminated at the limit", std::string(max_depth, '[') + "}", not_json},
        {"brackets in strings", R"({"a":")" + std::string(100000, '[') + R"(","b":"]]}"}})",
         nullptr},
        {"escaped quotes then brackets", R"({"a":"\"[[[[\\","b":[[1]]}})", nullptr},
        {"an escaped quote hides no nesting", R"(["\")" + std::string(200, '[') + "\"]}", nullptr},
        {"trailing text", "{} {}}", not_json},
        {"no closing brace", "{}", not_json},
        {"nothing", "", not_formed},
        {"invalid UTF-8", "\"\xff\xfe\"}", not_json},
        {"a lone surrogate", R"("\ud800"})", not_json},
    };
    for (const auto& c : cases) {
        auto args = platform::page_wire::parse_arguments(c.rest);
        if (!c.refusal) {
            EXPECT_TRUE(args.ok()) << c.name << ": " << args.error().message;
            continue;
        }
        // The error is read next, so a wrongly accepted case ends the test here.
        ASSERT_FALSE(args.ok()) << c.name;
        EXPECT_EQ(args.error().message, c.refusal) << c.name;
    }
}

TEST(BridgeWire, AValueAtTheDepthLimitCanBeCopiedWrittenAndDropped) {
    auto args = platform::page_wire::parse_arguments(arrays(max_depth) + "}");
    ASSERT_TRUE(args.ok());
    // The json type copies and writes nested values by recursion, one level for each bracket, so
    // the depth limit is also what bounds the stack used by these two lines.
    nlohmann::json copy = *args;
    // dump() without an indent adds no spaces, so the text comes back byte for byte, less the
    // envelope's brace.
    EXPECT_EQ(copy.dump(), arrays(max_depth));
}

}  // namespace
