// UTF-8 checking, repair and decoding: one table read by every function, so the streamed check,
// the whole-text check, the valid prefix and the repair all agree on what is well formed.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8/utf8.hpp"

namespace {

namespace utf8 = platform::utf8;

const std::string fffd = "\xEF\xBF\xBD";

struct Case {
    std::string bytes;
    std::size_t prefix;  // length of the well-formed prefix
    std::string lossy;
};

const Case cases[] = {
    {"", 0, ""},
    {"plain ascii\n", 12, "plain ascii\n"},
    {"an ascii run longer than eight", 30, "an ascii run longer than eight"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 14, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"\xf4\x8f\xbf\xbf", 4, "\xf4\x8f\xbf\xbf"},  // U+10FFFF
    {"\xef\xbf\xbd", 3, fffd},                    // U+FFFD itself
    {"\xff", 0, fffd},
    {"\xfe\xff", 0, fffd + fffd},  // each byte that starts nothing is its own
    {"\xc0\xaf", 0, fffd + fffd},  // overlong "/": C0 never starts a sequence
    {"\xc1\xbf", 0, fffd + fffd},
    {"\xe0\x80\xaf", 0, fffd + fffd + fffd},  // overlong, three bytes
    {"\xe0\x9f\x80", 0, fffd + fffd + fffd},
    {"\xed\xa0\x80", 0, fffd + fffd + fffd},             // a surrogate
    {"\xed\x9f\xbf", 3, "\xed\x9f\xbf"},                 // just below the surrogates
    {"\xf0\x8f\xbf\xbf", 0, fffd + fffd + fffd + fffd},  // overlong, four bytes
    {"\xf4\x90\x80\x80", 0, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
    {"\xf5\x80\x80\x80", 0, fffd + fffd + fffd + fffd},
    {"\xc3", 0, fffd},               // cut short
    {"ab\xe2\x82", 2, "ab" + fffd},  // cut short: one maximal subpart
    {"\xe2\x82\n", 0, fffd + "\n"},  // cut short by the line's end
    {"\xf0\x9f\x98x", 0, fffd + "x"},
    {"\x80", 0, fffd},  // a lone continuation byte
    {"\x80\x80", 0, fffd + fffd},
    {"12345678\xff"
     "9",
     8, "12345678" + fffd + "9"},  // after a whole ASCII word
    {"bad\xff.app", 3, "bad" + fffd + ".app"},
};

TEST(Utf8, CheckPrefixAndRepairAgree) {
    for (const auto& c : cases) {
        bool valid = c.prefix == c.bytes.size();
        EXPECT_EQ(platform::utf8::valid(c.bytes), valid) << c.bytes;
        EXPECT_EQ(platform::utf8::valid_prefix(c.bytes), c.prefix) << c.bytes;
        EXPECT_EQ(platform::utf8::lossy(c.bytes), c.lossy) << c.bytes;
        std::string out = "kept ";
        platform::utf8::append_lossy(out, c.bytes);
        EXPECT_EQ(out, "kept " + c.lossy) << c.bytes;

        platform::utf8::Check whole;
        whole.feed(c.bytes);
        EXPECT_EQ(whole.complete(), valid) << c.bytes;

        // Fed a byte at a time, the streamed check reaches the same answer.
        platform::utf8::Check bytewise;
        for (char b : c.bytes) bytewise.feed(std::string_view(&b, 1));
        EXPECT_EQ(bytewise.complete(), valid) << c.bytes;

        // The length at a position, as the JSON scanner asks it, is the step's when well formed.
        for (std::size_t at = 0; at < c.bytes.size(); ++at) {
            auto step = platform::utf8::step(c.bytes, at);
            EXPECT_EQ(platform::utf8::well_formed_length(c.bytes, at), step.valid ? step.length : 0)
                << c.bytes << " at " << at;
        }
    }
}

TEST(Utf8, StreamedCheckKeepsAnOpenSequenceOpen) {
    platform::utf8::Check check;
    check.feed("\xf0\x9f");
    EXPECT_FALSE(check.complete());
    EXPECT_FALSE(check.failed());
    check.feed("\x98\x80");
    EXPECT_TRUE(check.complete());

    platform::utf8::Check broken;
    broken.feed("\xe2");
    broken.feed("x");
    EXPECT_TRUE(broken.failed());
    broken.feed("ok");  // once failed, stays failed
    EXPECT_FALSE(broken.complete());
}

TEST(Utf8, StepsOverOneSequence) {
    const struct {
        std::string bytes;
        std::size_t at;
        platform::utf8::Step step;
    } steps[] = {
        {"a", 0, {1, true}},
        {"x\xe2\x82\xac", 1, {3, true}},
        {"\xe2\x82x", 0, {2, false}},  // the maximal subpart ends at the byte that breaks it
        {"\xed\xa0\x80", 0, {1, false}},
        {"\xf0\x9f\x98", 0, {3, false}},
    };
    for (const auto& s : steps) {
        auto got = platform::utf8::step(s.bytes, s.at);
        EXPECT_EQ(got.length, s.step.length) << s.bytes;
        EXPECT_EQ(got.valid, s.step.valid) << s.bytes;
    }
}

TEST(Utf8, DecodesWellFormedText) {
    const struct {
        std::string text;
        char32_t code;
        std::size_t length;
    } points[] = {
        {"A", U'A', 1},
        {"\xc2\xa0", 0xA0, 2},
        {"\xe3\x80\x80", 0x3000, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        {"\xe3\x80", 0xFFFD, 3},  // cut short by the end: never read past it
    };
    for (const auto& p : points) {
        auto got = platform::utf8::decode(p.text, 0);
        EXPECT_EQ(got.code, p.code) << p.text;
        EXPECT_EQ(got.length, p.length) << p.text;
    }
}

}  // namespace
