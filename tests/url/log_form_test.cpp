// The log's form of an address: what a page can hide in an address (credentials, tokens in the
// query or fragment, line breaks) never reaches a log line.
#include <gtest/gtest.h>

#include <string>

#include "platform/url/log_form.hpp"

namespace {

struct Case {
    const char* address;
    const char* logged;
};

TEST(LogForm, KeepsSchemeHostPortAndPathOnly) {
    const Case cases[] = {
        {"http://user:pass@127.0.0.1:1/cred", "http://127.0.0.1:1/cred"},
        {"https://:secret@example.test/", "https://example.test/"},
        {"https://token@example.test", "https://example.test/"},
        {"https://example.test/from-link?x=1#part", "https://example.test/from-link"},
        {"https://example.test/?#", "https://example.test/"},
        {"http://u:p@[::1]:8080/a/b?key=secret", "http://[::1]:8080/a/b"},
        {"HTTP://User:Pw@Example.TEST:80/%7Euser", "http://example.test/%7Euser"},
        {"file:///home/someone/notes.txt?x", "file:///home/someone/notes.txt"},
        {"web+app://user:pw@host:9/path?q#f", "web+app://host:9/path"},
        {"http://a@b@host\\p", "http://host/p"},
        {"data:text/html,<b>hi</b>#x", "data:text/html,<b>hi</b>"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"about:blank", "about:blank"},
        // A path that starts with "//" on a URL without a host keeps its guard.
        {"web+app:/.//p?q", "web+app:/.//p"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::url::for_log(c.address), c.logged) << c.address;
}

TEST(LogForm, TextThatIsNoURLLosesTheSameParts) {
    const Case cases[] = {
        {"", ""},
        {"no address at all", "no address at all"},
        {"http://user:pass@exa mple/x?token=1", "http://exa mple/x"},
        {"//user:pass@host/p#f", "//host/p"},
        {"http://a@b@[bad\\p?x", "http://[bad\\p"},
        {"line\nbreak\r\x7f", "line%0Abreak%0D%7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::url::for_log(c.address), c.logged) << c.address;
}

TEST(LogForm, LongAddressesAreCutOnACharacterBoundary) {
    std::string path(300, 'a');
    std::string shown = platform::url::for_log("https://example.test/" + path + "?q=1");
    EXPECT_EQ(shown, "https://example.test/" + path.substr(0, 200 - 21) + "...");

    // "é" is two bytes in UTF-8 and percent-encoded by the parser; unparsed text keeps it whole.
    std::string wide = "no url ";
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    shown = platform::url::for_log(wide);
    ASSERT_EQ(shown.substr(shown.size() - 3), "...");
    std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_LE(kept.size(), 200u);
    EXPECT_EQ((kept.size() - 7) % 2, 0u) << "cut inside a character";
}

}  // namespace
