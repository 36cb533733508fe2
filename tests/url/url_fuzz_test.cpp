// A bounded random driver over the parser: deterministic seed, a fixed budget of inputs (and a
// time cap so a slow sanitizer build stays within a few seconds). For every input that parses it
// checks the invariants that must hold whatever the input: the serialisation reads back as itself
// with the same getters, the getters put together give the serialisation, and the serialisation
// is printable ASCII.

#include "platform/url/url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

// clang-format off
const std::vector<std::string> pieces = {
    "http:", "https:", "file:", "sc:", "ws:", "blob:", "data:", "//", "/", "\\", ":", "@", "?", "#",
    "[", "]", ".", "..", "%", "%2e", "%2E", "%00", "%zz", "%c3%a9", "%ff", "%41", "0x", "0", "1", "9",
    "255", "256", "4294967296", "a", "B", "xn--", "xn--zca", "localhost", "C:", "C|", "::", "1.2.3.4",
    " ", "\t", "\n", "\r", std::string(1, '\0'), "\x01", "\x7f", "^", "|", "{", "}", "<", ">", "\"", "'",
    "`", "~", "\xC3\xA9", "\xC3\x9F", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1", "\xE3\x80\x82",
    "\xE2\x80\x8C", "\xE2\x80\x8D", "\xC2\xAD", "\xD7\x90", "\xD9\xA1", "\xCC\x81", "\xEF\xBF\xBD",
    "\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE1\xBA\x9E",
};
// clang-format on

const char* const bases[] = {
    nullptr,
    "http://example.org/foo/bar",
    "https://u:p@h:81/a/b?q#f",
    "file:///C:/a/b",
    "file://host/a",
    "sc://h/a/b",
    "sc:/a/b",
    "sc:opaque?x",
    "sc:/.//x/y",
    "about:blank",
    "blob:https://a/b",
};

std::string random_input(std::mt19937& rng) {
    std::string s;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
        if (rng() % 8 == 0)
            s.push_back(static_cast<char>(rng() % 256));
        else
            s += pieces[rng() % pieces.size()];
    }
    return s;
}

// Puts the getters together the way the serialiser does.
std::string assemble(const platform::url::Url& u) {
    const auto& c = u.components();
    std::string s(u.protocol());
    if (c.has_host) {
        s += "//";
        if (!u.username().empty() || !u.password().empty()) {
            s += u.username();
            if (!u.password().empty()) s += ":" + std::string(u.password());
            s += "@";
        }
        s += u.host();
    } else if (!c.opaque_path && u.pathname().size() >= 2 && u.pathname()[0] == '/' &&
               u.pathname()[1] == '/') {
        s += "/.";
    }
    s += u.pathname();
    if (c.search_start != platform::url::Url::npos)
        s += u.search().empty() ? "?" : std::string(u.search());
    if (c.hash_start != platform::url::Url::npos)
        s += u.hash().empty() ? "#" : std::string(u.hash());
    return s;
}

void check_invariants(const platform::url::Url& u, const std::string& input) {
    SCOPED_TRACE("input: " + input + " href: " + u.href());
    EXPECT_EQ(assemble(u), u.href());
    for (unsigned char ch : u.href()) {
        ASSERT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << int(ch);
    }
    if (u.has_opaque_path()) {
        EXPECT_TRUE(u.pathname().empty() || u.pathname().back() != ' ');
    } else {
        EXPECT_EQ(u.pathname().find(' '), std::string_view::npos);
    }
    auto again = platform::url::parse(u.href());
    ASSERT_TRUE(again) << "the serialisation does not parse";
    EXPECT_EQ(again->href(), u.href());
    EXPECT_EQ(again->pathname(), u.pathname());
    EXPECT_EQ(again->host(), u.host());
    EXPECT_EQ(again->port(), u.port());
    EXPECT_EQ(again->username(), u.username());
    EXPECT_EQ(again->password(), u.password());
    EXPECT_EQ(again->search(), u.search());
    EXPECT_EQ(again->hash(), u.hash());
    EXPECT_EQ(again->origin(), u.origin());
    EXPECT_EQ(again->has_opaque_path(), u.has_opaque_path());
    auto w = platform::url::with_query_pair(u, "k", "v w");
    auto w2 = platform::url::parse(w.href());
    ASSERT_TRUE(w2) << w.href();
    EXPECT_EQ(w2->href(), w.href());
    EXPECT_EQ(w2->search(), w.search());
    EXPECT_EQ(w.hash(), u.hash());
}

TEST(UrlFuzz, InvariantsHoldOnRandomInput) {
    std::mt19937 rng(1234567);
    std::vector<std::optional<platform::url::Url>> parsed_bases;
    for (const char* b : bases) parsed_bases.push_back(b ? platform::url::parse(b) : std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int parsed = 0, rounds = 0;
    for (; rounds < 2000000; ++rounds) {
        if ((rounds & 1023) == 0 && std::chrono::steady_clock::now() > deadline) break;
        std::string input = random_input(rng);
        const auto& base = parsed_bases[rng() % parsed_bases.size()];
        auto u = platform::url::parse(input, base ? &*base : nullptr);
        if (!u) continue;
        ++parsed;
        check_invariants(*u, input);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(parsed, rounds / 10);
    std::printf("%d random inputs, %d parsed\n", rounds, parsed);
}

}  // namespace
