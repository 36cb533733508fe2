// The bridge's own JSON reader and string writer against nlohmann's: the same values, the same
// refusals, the same escapes, on texts chosen at the edges and on generated ones.
#include "platform/page_wire/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/page_wire/json_text.hpp"
#include "platform/page_wire/page_wire.hpp"

namespace {

using platform::page_wire::ReadFault;
using Json = nlohmann::json;

// Both read the text alike: both refuse it, or both build values that write the same text
// (which tells integers, unsigned integers and doubles apart, and -0.0 from 0).
void expect_as_nlohmann(const std::string& text, const std::string& name) {
    Json ours;
    ReadFault fault = platform::page_wire::read_json(text, 1000, ours);
    Json theirs = Json::parse(text, nullptr, false);
    if (theirs.is_discarded()) {
        EXPECT_EQ(fault, ReadFault::not_json) << name << ": read " << ours.dump();
        EXPECT_TRUE(ours.is_null()) << name;
        return;
    }
    ASSERT_EQ(fault, ReadFault::none) << name;
    EXPECT_EQ(ours.dump(), theirs.dump()) << name;
    EXPECT_EQ(ours.type(), theirs.type()) << name;
}

TEST(JsonReader, ReadsAndRefusesAsNlohmannDoes) {
    // clang-format off
    const std::vector<std::string> texts = {
        // numbers
        "0", "-0", "-0.0", "1", "-1", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "1E5",
        "1.5e-3", "2.5E+3", "0.1", "123456789.125", "1e400", "-1e400", "1e-400", "-1e-400",
        "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "9223372036854775808", "100000000000000000000000000000",
        "0.000000000000000000000000000000000000000000000000000000000000001e-300", "1e99999999999",
        "[1,2,3]", "[1 , 2 ,3 ]", "[1,]", "[,1]", "[1 2]", "1 2",
        // literals
        "true", "false", "null", "tru", "nul", "nullx", "True", "[true,false,null]",
        // strings and escapes
        R"("")", R"("abc")", R"("\"\\\/\b\f\n\r\t")", R"("\u0041\u00e9\u20AC")", R"("\u0000")",
        R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\ud83d\u0041")",
        R"("\ud83d\ud83d")", R"("\u12")", R"("\u12g4")", R"("\x")", R"("\")", "\"abc",
        "\"a\nb\"", "\"a\tb\"", "\"a\177b\"", "\"\x01\"", "\"caf\xc3\xa9\"",
        "\"\xe2\x82\xac\"", "\"\xf0\x9f\x98\x80\"", "\"\xc0\x80\"", "\"\xc1\xbf\"",
        "\"\xe0\x80\x80\"", "\"\xe0\xa0\x80\"", "\"\xed\xa0\x80\"", "\"\xed\x9f\xbf\"",
        "\"\xf0\x80\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"",
        "\"\xc3\"", "\"\xe2\x82\"", "\"\xf0\x9f\x98\"", "\"\x80\"", "\"\xff\"",
        "\"0123456\\\"89abcdef\"", "\"01234567\"", "\"0123456789abcdef\xc3\xa9\"",
        // whitespace, byte order mark, structure
        " \t\r\n{} \n", "\xEF\xBB\xBF{}", "\xEF\xBB{}", " \xEF\xBB\xBF{}", "", "   ", "\f{}",
        R"({"a":1,"b":[true,{"c":null}],"d":"e"})", R"({"a":1,"a":2})", R"({"":0})",
        R"({"a" : 1 , "b" :2})", R"({"a":1,})", R"({"a" 1})", R"({a:1})", R"({"a":1)", "[[]",
        // The last text's NUL is cut off: nlohmann ends a text at a NUL, which the reader refuses.
        // NOLINTNEXTLINE(bugprone-string-literal-with-embedded-nul)
        "[]]", "{}}", R"({"a":[1,{"b":"\u00e9"}]} x)", R"([{"a":[[[]]]},{}])", "{\"a\":1}\x00",
    };
    // clang-format on
    for (const auto& text : texts)
        expect_as_nlohmann(
            text, "text " + Json(text).dump(-1, ' ', true, Json::error_handler_t::replace));
}

TEST(JsonReader, ReadsGeneratedTextsAsNlohmannDoes) {
    // Pieces that meet each other at every offset of the eight-byte runs.
    // clang-format off
    const std::vector<std::string> pieces = {
        "a", "0123456", " ", "\"", "\\", "\\\"", "\\u00e9", "\\ud83d\\ude00", "\\ud83d", "\n",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3", "\xed\xa0\x80", "\x7f", "\x1f",
        "[", "]", "{", "}", ":", ",", "1", "-2.5e3", "true", "null"};
    std::mt19937 random(20240611);
    for (int i = 0; i < 4000; ++i) {
        std::string inner;
        int count = 1 + static_cast<int>(random() % 12);
        for (int j = 0; j < count; ++j) inner += pieces[random() % pieces.size()];
        expect_as_nlohmann("\"" + inner + "\"", "string " + std::to_string(i));
        expect_as_nlohmann("[" + inner + "]", "array " + std::to_string(i));
        expect_as_nlohmann("{\"k\":\"" + inner + "\",\"n\":" + inner + "}", "object " + std::to_string(i));
    }
}

TEST(JsonReader, StopsAtTheDepthLimitBeforeBuildingDeeper) {
    struct Case {
        std::string text;
        ReadFault fault;
    };
    // clang-format on
    auto arrays = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    // clang-format off
    const Case cases[] = {
        {arrays(3), ReadFault::none},
        {arrays(4), ReadFault::too_deep},
        {R"({"a":{"b":[1]}})", ReadFault::none},
        {R"({"a":{"b":[[1]]}})", ReadFault::too_deep},
        {"[[[", ReadFault::not_json},                 // unterminated at the limit
        {std::string(1000000, '['), ReadFault::too_deep},
        {"[[[1,,]]]", ReadFault::not_json},
        {R"(["[[[[[[", {"}}}}": "]]]]"}])", ReadFault::none},  // brackets in strings
    };
    // clang-format on
    for (const auto& c : cases) {
        Json value;
        EXPECT_EQ(platform::page_wire::read_json(c.text, 3, value), c.fault)
            << c.text.substr(0, 40);
    }
}

// JSON.parse's rules, as the URL tool reads its requests: where they differ from nlohmann's, and
// the same refusals elsewhere.
TEST(JsonReader, JsonParseRulesTakeWhatJavaScriptTakes) {
    const platform::page_wire::ReadRules json_parse{.max_depth = 1000,
                                                    .skip_byte_order_mark = false,
                                                    .replace_lone_surrogates = true,
                                                    .infinite_numbers = true};
    struct Case {
        std::string text;
        std::optional<std::string> value;  // as written by dump(); nothing: refused
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // clang-format off
    const Case cases[] = {
        {R"("\ud800x")", "\"" + fffd + "x\""},
        {R"("\udc00")", "\"" + fffd + "\""},
        {R"("\ud800")", "\"" + fffd + "\""},
        {R"("\ud800\u0041")", "\"" + fffd + "A\""},      // the second escape stands on its own
        {R"("\ud800\ud83d\ude00")", "\"" + fffd + "\xF0\x9F\x98\x80\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\u0000")", "\"\\u0000\""},
        {R"("\ud800\u12G4")", std::nullopt},             // a broken escape is still refused
        {R"("\ud800\u")", std::nullopt},
        {"[1e400,-1e400,1e-400]", "[null,null,0.0]"},  // infinities, written as null by dump()
        {"\xEF\xBB\xBF{}", std::nullopt},               // no byte order mark
        {"\"\xFF\"", std::nullopt},                     // still strict UTF-8
        {"[1,]", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        Json value;
        auto fault = platform::page_wire::read_json(c.text, json_parse, value);
        if (!c.value) {
            EXPECT_EQ(fault, ReadFault::not_json) << c.text;
            continue;
        }
        ASSERT_EQ(fault, ReadFault::none) << c.text;
        EXPECT_EQ(value.dump(), *c.value) << c.text;
    }
    Json infinite;
    ASSERT_EQ(platform::page_wire::read_json("-1e400", json_parse, infinite), ReadFault::none);
    EXPECT_TRUE(infinite.is_number_float() && std::isinf(infinite.get<double>()) &&
                infinite.get<double>() < 0);
}

TEST(JsonText, WritesStringsAsNlohmannDoesAndLeavesBrokenUtf8ToIt) {
    // clang-format off
    const std::vector<std::string> valid = {
        "", "plain", std::string(1000, 'x'), "\"quoted\" and \\slashed\\", "\b\f\n\r\t",
        std::string("\x00\x01\x1f\x7f", 4), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "0123456\"0123456\\0123456\n", "</script>\xe2\x80\xa8"};
    for (const auto& text : valid) {
        std::string out = "prefix";
        ASSERT_TRUE(platform::page_wire::append_quoted(out, text)) << text;
        EXPECT_EQ(out, "prefix" + Json(text).dump()) << text;
    }
    for (const std::string text : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\x80 after"}) {
        std::string out = "prefix";
        EXPECT_FALSE(platform::page_wire::append_quoted(out, text));
        EXPECT_EQ(out, "prefix");
    }
}

TEST(JsonText, AnswersReadBackAsTheValuesTheyCarry) {
    struct Case {
        Json id, value;
    };
    // clang-format on
    // clang-format off
    const Case cases[] = {
        {42, nullptr},
        {7, "a string \"with\" escapes\n and \xc3\xa9"},
        {7, std::string(100000, 'y')},
        {nullptr, Json{{"status", "off"}, {"list", {1, 2.5, "three"}}}},
        {3, "not UTF-8: \xff"},  // replaced, not refused
    };
    // clang-format on
    for (const auto& c : cases) {
        Json back = Json::parse(platform::page_wire::resolved_text(c.id, c.value), nullptr, false);
        ASSERT_FALSE(back.is_discarded())
            << c.value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(back["id"], c.id);
        EXPECT_EQ(back["ok"], true);
        EXPECT_EQ(back["value"].dump(),
                  c.value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    Json refused =
        Json::parse(platform::page_wire::rejected_text(5, "not allowed: \"x\"\n"), nullptr, false);
    EXPECT_EQ(refused, (Json{{"id", 5}, {"ok", false}, {"error", "not allowed: \"x\"\n"}}));
    Json broken =
        Json::parse(platform::page_wire::rejected_text(nullptr, "bad \xff"), nullptr, false);
    EXPECT_EQ(broken["error"], "bad \xef\xbf\xbd");
}

}  // namespace
