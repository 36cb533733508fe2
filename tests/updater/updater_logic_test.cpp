// Pure pieces of the updater: version precedence, endpoint markers, manifest shapes, the plist
// reader, the signature-file parser and the transfers' pace rule.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "platform/updater/configured_limits.hpp"
#include "platform/updater/endpoint.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/plist.hpp"
#include "platform/updater/transfer_pace.hpp"
#include "platform/updater/version.hpp"
#include "tests/updater/support.hpp"

using namespace platform::updater;

namespace {

// Reduces an ordering to -1, 0 or 1, so the table below can hold plain ints and the swapped
// comparison can be checked by negating the expected value.
int sign_of(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

// Numeric parts compare as numbers: 1.5.0 comes before 1.41.0 because 5 < 41, though text order
// would say otherwise, and beta.2 comes before beta.11 for the same reason. A pre-release sorts
// below its release, and build metadata after "+" takes no part, so those rows expect 0.
TEST(Version, PrecedenceFollowsSemanticVersioning) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.5.0", "1.41.0", -1},
        {"1.41.0", "1.41.0", 0},
        {"2.0.0", "1.99.99", 1},
        {"1.42.0-rc.1", "1.42.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta", "1.0.0-beta.2", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"1.0.0+build.5", "1.0.0", 0},
        {"1.0.0-rc.1+a", "1.0.0-rc.1+b", 0},
        {"1.0.10", "1.0.9", 1},
        {"10.0.0", "9.99.0", 1},
    };
    for (const auto& c : cases) {
        auto a = parse_version(c.a), b = parse_version(c.b);
        // Stops the test here on a failed parse, since the next lines dereference both results.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(sign_of(compare(*a, *b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign. This catches a compare that is right in one
        // direction only; for equal versions both expectations are 0.
        EXPECT_EQ(sign_of(compare(*b, *a)), -c.expected) << c.b << " vs " << c.a;
    }
}

// Parsing is strict and repairs nothing: leading zeros are refused in the core and in numeric
// pre-release parts, empty identifiers are refused, and surrounding spaces are not trimmed.
TEST(Version, MalformedVersionsAreRefused) {
    for (const char* bad :
         {"", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+", "a.b.c",
          "1.2.3-rc..1", "v1.2.3", "1.2.3 ", " 1.2.3", "1.2.-3", "1.2.3-é"})
        EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
    // A leading "v" has to be removed before parsing, because parse_version refuses "v1.2.3" in
    // the list above. Text without the prefix comes back unchanged.
    EXPECT_EQ(without_v("v1.2.3"), "1.2.3");
    EXPECT_EQ(without_v("1.2.3"), "1.2.3");
}

TEST(Endpoint, MarkersAreReplacedPlainAndPercentEncoded) {
    // The fields are filled by position: current version, target, architecture, bundle type. Four
    // distinct values make a swapped pair show up in the first row's URL.
    const EndpointValues v{"1.41.0", "linux", "x86_64", "app"};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://h/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}",
         "https://h/linux/x86_64/1.41.0?k=app"},
        {"https://h/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7bcurrent_version%7d%7D",
         "https://h/linux/x86_64/1.41.0"},
        {"https://h/%7B%7Bbundle_type%7D%7D-{{bundle_type}}", "https://h/app-app"},
        {"https://h/{{TARGET}}/{{unknown}}/{target}", "https://h/{{TARGET}}/{{unknown}}/{target}"},
        {"https://h/%7B%7BTarget%7D%7D%20", "https://h/%7B%7BTarget%7D%7D%20"},
    };
    // Encoded braces match with either case of hex digit, even mixed within one marker, but marker
    // names are case-sensitive. Unknown markers and single braces stay as written, and so does
    // other percent-encoding: the last row keeps both its %7B%7B and its %20.
    for (const auto& c : cases) EXPECT_EQ(fill_markers(c.in, v), c.out) << c.in;
    // Inserted values are percent-encoded, so "+" becomes %2B and the space %20. Put in raw, they
    // could change the URL's meaning or make it invalid.
    EXPECT_EQ(fill_markers("https://h/{{current_version}}", {"1.0.0+b 1", "", "", ""}),
              "https://h/1.0.0%2Bb%201");
}

TEST(Endpoint, OnlyHttpsCounts) {
    EXPECT_TRUE(is_https("https://a/b"));
    EXPECT_TRUE(is_https("HTTPS://a/b"));
    for (const char* bad : {"http://a/b", "file:///etc/passwd", "ftp://a", "https:/a", "//a/b", "",
                            " https://a/b", "https://", "https://a b/", "https://[::1/"})
        EXPECT_FALSE(is_https(bad)) << bad;
}

TEST(Manifest, BothShapesAndTheirFaults) {
    const std::string sig = "c2ln";
    // The second platform carries a different URL and signature, so picking the wrong entry fails
    // the checks below.
    auto platforms = R"({"version":"v1.42.0","notes":"n","pub_date":"2026-01-01T00:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"},
                     "darwin-aarch64":{"url":"https://h/m.tar.gz","signature":"x"}}})";
    auto r = parse_manifest(platforms, "linux-x86_64");
    ASSERT_TRUE(r) << r.error().message;
    // The manifest says "v1.42.0"; the parsed version has already lost its prefix, so callers can
    // compare it directly.
    EXPECT_EQ(r->version, "1.42.0");
    EXPECT_EQ(r->notes, "n");
    EXPECT_EQ(r->pub_date, "2026-01-01T00:00:00Z");
    EXPECT_EQ(r->url, "https://h/p.tar.gz");
    EXPECT_EQ(r->signature, sig);

    // In the flat shape the URL and signature sit at the top level, and the platform name given by
    // the caller need not appear in the manifest.
    auto flat = parse_manifest(R"({"version":"1.42.0","url":"https://h/p","signature":"c2ln"})",
                               "linux-x86_64");
    ASSERT_TRUE(flat) << flat.error().message;
    // The two optional fields report absence differently: missing notes test as false, while a
    // missing pub_date is an empty string.
    EXPECT_FALSE(flat->notes);
    EXPECT_EQ(flat->pub_date, "");

    // Each error is a fragment to be found in the message, so a row pins down which fault was
    // reported without fixing the whole wording. A new row should break one thing only, or another
    // fault may be reported first.
    struct Case {
        const char* body;
        const char* error;
    } faults[] = {
        {"not json", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"url":"https://h/p","signature":"s"})", "has no \"version\""},
        {R"({"version":42,"url":"https://h/p","signature":"s"})",
         "\"version\" in the manifest is not a string"},
        {R"({"version":"1.42","url":"https://h/p","signature":"s"})", "not a semantic version"},
        {R"({"version":"1.42.0","notes":5,"url":"https://h/p","signature":"s"})", "\"notes\""},
        {R"({"version":"1.42.0","pub_date":[],"url":"https://h/p","signature":"s"})",
         "\"pub_date\""},
        {R"({"version":"1.42.0"})", "neither \"platforms\""},
        {R"({"version":"1.42.0","platforms":[]})", "\"platforms\" is not an object"},
        {R"({"version":"1.42.0","platforms":{"darwin-aarch64":{"url":"https://h/p","signature":"s"}}})",
         "offers nothing for linux-x86_64"},
        {R"({"version":"1.42.0","platforms":{"linux-x86_64":"https://h/p"}})", "is not an object"},
        {R"({"version":"1.42.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
         "has no \"url\""},
        {R"({"version":"1.42.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
         "has no \"signature\""},
        {R"({"version":"1.42.0","url":"http://h/p","signature":"s"})", "not https"},
        {R"({"version":"1.42.0","url":"https://h/p","signature":"s"} trailing)", "not valid JSON"},
    };
    for (const auto& f : faults) {
        auto bad = parse_manifest(f.body, "linux-x86_64");
        // Must stop here when parsing succeeds, because the next line reads the error, which
        // exists only on failure.
        ASSERT_FALSE(bad) << f.body;
        EXPECT_NE(bad.error().message.find(f.error), std::string::npos)
            << f.body << " -> " << bad.error().message;
    }
}

TEST(Plist, TopLevelStringsOnly) {
    // The sample holds several decoys: a key inside a comment, and a nested CFBundleName with the
    // value "inner" that must not stand in for the top-level one. The empty dict within the nested
    // one checks that its closing tag does not end the outer nesting early.
    auto r = parse_plist_strings(R"(<?xml version="1.0"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x">
<plist version="1.0"><dict>
  <!-- a comment <key>Nope</key> -->
  <key>CFBundleExecutable</key>
  <string>var&amp;nex &#x263A;</string>
  <key>Flag</key><true/>
  <key>Empty</key><string/>
  <key>Nested</key><dict><key>CFBundleName</key><string>inner</string><dict></dict></dict>
  <key>List</key><array><string>a</string></array>
  <key>CFBundleName</key><string>Varnex</string>
</dict></plist>)");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->at("CFBundleExecutable"), "var&nex \xE2\x98\xBA");
    EXPECT_EQ(r->at("CFBundleName"), "Varnex");
    // A self-closing string is present with an empty value, unlike Flag, whose value is not a
    // string and which gets no entry at all.
    EXPECT_EQ(r->at("Empty"), "");
    EXPECT_FALSE(r->count("Flag"));
    // In turn: empty input, no plist root, tags left open, a value without a key, and an entity
    // that is not defined.
    for (const char* bad : {"", "<dict></dict>", "<plist><dict><key>A</key>",
                            "<plist><dict><string>x</string></dict></plist>",
                            "<plist><dict><key>A</key><string>&bogus;</string></dict></plist>"})
        EXPECT_FALSE(parse_plist_strings(bad)) << bad;
}

// A reference is refused unless it names a character XML text may hold, so every value the
// reader gives is UTF-8.
TEST(Plist, CharacterReferences) {
    // The rows sit on both sides of each limit: D7FF and E000 around the surrogates, 10FFFF and
    // 110000 at the top of the range. The two very long numbers test overflow:
    // 18446744073709551681 is 2^64 + 65, so 64-bit arithmetic that wrapped would read it as 65 and
    // yield "A". The long hex value would likewise shrink to 0x41 if cut to 32 bits.
    struct Case {
        const char* reference;
        const char* decoded;  // nullptr: a malformed property list
    };
    // clang-format off
    const Case cases[] = {
        {"&#65;", "A"},                 {"&#x41;", "A"},              {"&#x00041;", "A"},
        {"&#9;", "\t"},                 {"&#xD7FF;", "\xED\x9F\xBF"}, {"&#xE000;", "\xEE\x80\x80"},
        {"&#xFFFD;", "\xEF\xBF\xBD"},   {"&#x10000;", "\xF0\x90\x80\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"}, {"&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"&#x110000;", nullptr},        {"&#1114112;", nullptr},      {"&#xFFFFFFFF;", nullptr},
        {"&#x1000000000041;", nullptr}, {"&#18446744073709551681;", nullptr},
        {"&#xD800;", nullptr},          {"&#xDBFF;", nullptr},        {"&#xDC00;", nullptr},
        {"&#57343;", nullptr},          {"&#0;", nullptr},            {"&#x1F;", nullptr},
        {"&#xFFFE;", nullptr},          {"&#xFFFF;", nullptr},        {"&#-65;", nullptr},
        {"&#+65;", nullptr},            {"&# 65;", nullptr},          {"&#65x;", nullptr},
        {"&#x;", nullptr},              {"&#X41;", nullptr},          {"&#xG;", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The reference stands between "a" and "b", so a decoder that swallows or adds
        // neighbouring bytes is caught too: "&#65;" must give exactly "aAb".
        std::string xml = std::string("<plist><dict><key>CFBundleName</key><string>a") +
                          c.reference + "b</string></dict></plist>";
        auto r = parse_plist_strings(xml);
        if (!c.decoded) {
            ASSERT_FALSE(r) << c.reference << " gave " << r->at("CFBundleName");
            EXPECT_NE(r.error().message.find("malformed"), std::string::npos) << r.error().message;
            // A refused row ends here; going on would add a null pointer to a std::string, which
            // is undefined behaviour.
            continue;
        }
        ASSERT_TRUE(r) << c.reference << ": " << r.error().message;
        EXPECT_EQ(r->at("CFBundleName"), std::string("a") + c.decoded + "b") << c.reference;
    }
}

TEST(SignatureFile, MalformedFilesAreRefused) {
    using testing_support::base64;
    // A well-formed signature line decodes to 74 bytes: 2 for the algorithm, 8 for the key id and
    // 64 for the signature. The filler bytes are enough because parse_signature takes no key and
    // so checks form only.
    const std::string good_line = base64("ED" + std::string(8, 'k') + std::string(64, 's'));
    const std::string global = base64(std::string(64, 'g'));
    auto file = [&](const std::string& l1, const std::string& l2, const std::string& l3,
                    const std::string& l4) {
        // The whole four-line text is encoded once more, so the signature lines end up in base64
        // twice.
        return base64(l1 + "\n" + l2 + "\n" + l3 + "\n" + l4 + "\n");
    };
    auto ok =
        parse_signature(file("untrusted comment: x", good_line, "trusted comment: t v", global));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_TRUE(ok->prehashed);
    // The "trusted comment: " label is stripped, and the rest, inner space included, is kept.
    EXPECT_EQ(ok->trusted_comment, "t v");

    // The lengths are chosen to reach one check each. "ED" plus 70 bytes is 72, two short of 74,
    // so the line is malformed; "Xx" plus 72 is the full 74, so only the algorithm can be at
    // fault. In the last row the valid file is 230 bytes, two over a multiple of three, so its
    // base64 ends in padding and the added "AAAA" is data after the end.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"%%%not base64%%%", "not valid base64"},
        {base64("just one line\n"), "not a minisign signature file"},
        {file("comment: x", good_line, "trusted comment: t", global), "untrusted comment"},
        {file("untrusted comment: x", good_line, "comment: t", global), "trusted comment"},
        {file("untrusted comment: x", "!!!", "trusted comment: t", global),
         "signature line is malformed"},
        {file("untrusted comment: x", base64("ED" + std::string(70, 'k')), "trusted comment: t",
              global),
         "signature line is malformed"},
        {file("untrusted comment: x", base64("Xx" + std::string(72, 'k')), "trusted comment: t",
              global),
         "unknown algorithm"},
        {file("untrusted comment: x", good_line, "trusted comment: t",
              base64(std::string(63, 'g'))),
         "global signature line is malformed"},
        {file("untrusted comment: x", good_line, "trusted comment: t", global) + "AAAA",
         "not valid base64"},
    };
    for (const auto& c : cases) {
        auto r = parse_signature(c.text);
        ASSERT_FALSE(r) << c.error;
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
    }
    EXPECT_FALSE(parse_public_key(base64("untrusted comment: k\nRWQ=\n")));
    EXPECT_FALSE(parse_public_key("@@"));
}

// The trusted comment must hold "version:" and the wanted version as one token, bounded by
// whitespace or the ends of the text. A plain substring search would wrongly accept
// "xversion:1.42.0" and "version:1.42.0-rc.1".
TEST(SignatureFile, VersionIsAWholeToken) {
    Signature sig;
    struct Case {
        const char* comment;
        bool accepted;
    } cases[] = {
        {"Varnex 1.42.0 version:1.42.0", true},
        {"version:1.42.0", true},
        {"version:1.42.0\tother", true},
        {"Varnex 1.42.0", false},
        {"version:1.42.0-rc.1", false},
        {"version:1.42.00", false},
        {"xversion:1.42.0", false},
        {"version: 1.42.0", false},
        {"version:1.43.0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // One Signature is reused and only its comment changes, so any difference between rows
        // comes from the comment.
        sig.trusted_comment = c.comment;
        EXPECT_EQ(bool(check_signed_version(sig, "1.42.0")), c.accepted) << c.comment;
    }
}

// The package's pace rule with its real numbers, on a simulated clock checked once a second:
// slow links that keep their pace finish large packages; a trickle that never stalls, a stall and
// the fixed deadline end the transfer.
TEST(TransferPace, RealPackageLimitsLetSlowSteadyLinksFinish) {
    using Verdict = TransferPace::Verdict;
    // The 64-bit type matters for the last row, where 4096 * MiB is 2^32 and would not fit in 32
    // bits.
    constexpr std::uint64_t MiB = 1 << 20;
    // The end times follow from size and rate: 40 MiB at 131072 bytes a second takes 320 s. In the
    // burst row 20 MiB needs 342 bursts, the last at 341 * 29 = 9889 s; each gap stays under the
    // 30 s stall limit, and one burst is the 1024 * 60 = 61440 bytes a window asks for. At 1000
    // bytes a second a window gets only 60000, so that row is too slow.
    struct Case {
        const char* name;
        std::function<std::uint64_t(long second)> received;  // bytes in by then
        std::uint64_t size;
        Verdict verdict;        // going: the package arrives whole
        // A limit must be exceeded, not just reached: data stops at second 10 and the stall is due
        // from 41, while the 21600 s deadline shows at 21601.
        long earliest, latest;  // the second the transfer ends
    } cases[] = {
        {"1 Mbit/s, 40 MiB", [](long t) { return std::uint64_t(t) * 131072; }, 40 * MiB,
         Verdict::going, 320, 320},
        {"0.5 Mbit/s, 20 MiB", [](long t) { return std::uint64_t(t) * 65536; }, 20 * MiB,
         Verdict::going, 320, 320},
        {"2 KiB/s, 20 MiB", [](long t) { return std::uint64_t(t) * 2048; }, 20 * MiB,
         Verdict::going, 10240, 10240},
        {"60 KiB bursts every 29 s", [](long t) { return std::uint64_t(t / 29 + 1) * 61440; },
         20 * MiB, Verdict::going, 9889, 9889},
        {"a byte every 300 ms", [](long t) { return std::uint64_t(t) * 10 / 3; }, 20 * MiB,
         Verdict::too_slow, 60, 61},
        {"just under 1 KiB/s", [](long t) { return std::uint64_t(t) * 1000; }, 20 * MiB,
         Verdict::too_slow, 60, 61},
        {"fast, then nothing", [](long t) { return std::min<std::uint64_t>(t, 10) * MiB; },
         20 * MiB, Verdict::stalled, 41, 42},
        {"steady past the fixed deadline", [](long t) { return std::uint64_t(t) * 65536; },
         4096 * MiB, Verdict::late, 21601, 21601},
    };
    // The limits come from a default configuration through the real conversion functions, so a
    // changed default is tested here as well.
    const auto limits = pace_limits(package_limits(platform::UpdaterConfig{}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Time is only a number added to this start point, so hours of transfer run without
        // sleeping.
        const auto start = TransferPace::Clock::time_point{};
        TransferPace pace(limits, start);
        long second = 0;
        Verdict verdict = Verdict::going;
        // Ends at the first verdict other than going, or once the whole package is in. The size is
        // tested before each step, so the arrival second is itself judged by the pace rule.
        while (verdict == Verdict::going && c.received(second) < c.size) {
            ++second;
            // The count is capped at the package size because the formulas overshoot: 342 bursts
            // make 21012480 bytes against 20971520 in 20 MiB.
            verdict =
                pace.at(start + std::chrono::seconds(second), std::min(c.received(second), c.size));
        }
        EXPECT_EQ(int(verdict), int(c.verdict));
        EXPECT_GE(second, c.earliest);
        EXPECT_LE(second, c.latest);
    }
}

// The real numbers, by their literals: the rule above holds for these.
TEST(TransferPace, RealLimitsAreTheseNumbers) {
    // If a default changes on purpose, update these literals and work out the end times in the
    // table above again, since they depend on the same numbers.
    const platform::UpdaterConfig config;
    EXPECT_EQ(config.connect_timeout_seconds, 15);
    EXPECT_EQ(config.stall_seconds, 30);
    EXPECT_EQ(config.manifest_deadline_seconds, 30);
    EXPECT_EQ(config.package_low_speed_bytes_per_second, 1024u);
    EXPECT_EQ(config.package_low_speed_window_seconds, 60);
    EXPECT_EQ(config.package_deadline_seconds, 21'600);
    // The package limits must carry the configured values over unchanged.
    const auto package = package_limits(config);
    EXPECT_EQ(package.stall_seconds, 30);
    EXPECT_EQ(package.low_speed_bytes_per_second, 1024u);
    EXPECT_EQ(package.low_speed_window_seconds, 60);
    EXPECT_EQ(package.deadline_seconds, 21'600);
    // The manifest has its own 30 s deadline and a low-speed rate of 0; the package's 1024 bytes a
    // second must not carry over to it.
    const auto manifest = manifest_limits(config);
    EXPECT_EQ(manifest.deadline_seconds, 30);
    EXPECT_EQ(manifest.low_speed_bytes_per_second, 0u);
}

}  // namespace
