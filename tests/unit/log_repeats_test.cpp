// The log under a flood: repeats of a kind are counted, not written, and a run's lines stop at
// a size cap (errors excepted). Driven with a clock of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_line/repeats.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using platform::log_line::line_kind;
using platform::log_line::Moment;
using platform::log_line::RepeatFilter;
using platform::log_line::RepeatLimits;

// A filter whose lines are kept as (level, text), at instants the test chooses.
struct Rig {
    explicit Rig(RepeatLimits limits = {})
        : filter(limits, [this](std::string_view out) {
              bytes += out.size();
              std::string whole(out);
              ASSERT_FALSE(whole.empty());
              ASSERT_EQ(whole.back(), '\n');
              whole.pop_back();
              auto parsed = log_capture::LogCapture::parse(whole);
              ASSERT_TRUE(parsed) << whole;
              lines.push_back(*parsed);
          }) {}
    Moment at(std::chrono::milliseconds since_start) const {
        Moment m;
        m.wall.tv_sec = 1'700'000'000;
        m.steady = std::chrono::steady_clock::time_point{} + 1h + since_start;
        return m;
    }
    void info(const std::string& text, std::chrono::milliseconds when) {
        filter.line("info", text, at(when));
    }
    std::vector<log_capture::LogLine> lines;
    std::size_t bytes = 0;
    RepeatFilter filter;
};

using Lines = std::vector<log_capture::LogLine>;
log_capture::LogLine info(std::string text) { return {"info", std::move(text)}; }

const std::string refused = "[Window] refused a new window for https://a.test/";
const std::string why = ": not asked for by the user";

TEST(LogKind, WordsWithDigitsOrAddressesVaryWithinAKind) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"[Window] refused a new window for https://a.test/1: not asked for by the user",
         "[Window] refused a new window for https://b.test/?x=y: not asked for by the user", true},
        {"[Window] download of http://127.0.0.1:8000/a saved to /home/u/a",
         "[Window] download of http://127.0.0.1:9/b saved to /tmp/b", true},
        {"[Updates] check failed: HTTP 500", "[Updates] check failed: HTTP 404", true},
        {"[Window] refused a new window for file:///etc/hostname: only http and https",
         "[Window] refused a new window for https://a.test/: not asked for by the user", false},
        {"[Updates] check failed: timed out", "[Updates] check failed: refused", false},
        {"two\nlines", "two\nwords", false},
        {"a b", "a  b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(line_kind("info", c.a) == line_kind("info", c.b), c.same);
    }
    EXPECT_NE(line_kind("info", "same"), line_kind("error", "same"));
}

TEST(LogRepeats, AFloodOfOneKindIsAFewLinesAndACountEachPeriod) {
    Rig rig;  // periods of 5 s, 3 lines of a kind as given in each
    // 10,000 refusals in 10 s, each for its own address, with one other line among them.
    for (int i = 0; i < 10'000; ++i) {
        rig.info(refused + std::to_string(i) + why, std::chrono::milliseconds(i));
        if (i == 5) rig.info("[Window] the user chose to load the page again", 5ms);
    }
    const Lines expected = {
        info(refused + "0" + why),
        info(refused + "1" + why),
        info(refused + "2" + why),
        info("[Window] the user chose to load the page again"),
        // The first period's count, then the next period's, with no fresh lines as given between.
        info(refused + "0" + why + " (repeated 4997 more times in 4.9 s)"),
    };
    EXPECT_EQ(rig.lines, expected);
    rig.filter.flush(rig.at(10'000ms));
    ASSERT_EQ(rig.lines.size(), expected.size() + 1);
    EXPECT_EQ(rig.lines.back(), info(refused + "0" + why + " (repeated 5000 more times in 4.9 s)"));
    EXPECT_LT(rig.bytes, 1000u);
    rig.filter.flush(rig.at(10'001ms));  // nothing more is waiting
    EXPECT_EQ(rig.lines.size(), expected.size() + 1);
}

TEST(LogRepeats, LinesThatDoNotFloodAreWrittenAsGiven) {
    Rig rig;
    // A kind that comes now and then, a few at once: every line as given, no count.
    for (int period = 0; period < 4; ++period) {
        auto start = std::chrono::milliseconds(period * 6000);
        for (int i = 0; i < 3; ++i) rig.info("[Updates] off, online services are disabled", start);
    }
    rig.filter.flush(rig.at(30'000ms));
    EXPECT_EQ(rig.lines, Lines(12, info("[Updates] off, online services are disabled")));

    // A flood that stops: once a period has passed without one, the kind is as new again.
    Rig again;
    for (int i = 0; i < 10; ++i) again.info("x", 0ms);
    again.info("y", 6000ms);    // the count of x is written with the next line
    again.info("x", 12'000ms);  // x came in no period since: as given
    EXPECT_EQ(again.lines, (Lines{info("x"), info("x"), info("x"),
                                  info("x (repeated 7 more times in 0 s)"), info("y"), info("x")}));
}

TEST(LogRepeats, KindsAreRememberedUpToABound) {
    Rig rig(RepeatLimits{.period = 5s, .burst = 1, .size_cap = 1u << 20, .kinds = 2});
    rig.info("a", 0ms);
    rig.info("a", 1ms);
    rig.info("b", 2ms);
    rig.info("c", 3ms);  // a third kind: the counts so far are written and the table starts anew
    rig.info("a", 4ms);
    EXPECT_EQ(rig.lines, (Lines{info("a"), info("b"), info("a (repeated once more in 0 s)"),
                                info("c"), info("a")}));
}

TEST(LogRepeats, PastTheCapOnlyErrorsAreWrittenAndThatIsSaidOnce) {
    Rig rig(RepeatLimits{.period = 5s, .burst = 3, .size_cap = 2000, .kinds = 256});
    // Lines of many kinds (no digits, so no two alike), as a page could not make them.
    std::string word = "a";
    for (int i = 0; i < 100; ++i) {
        rig.info("[Window] line " + word, std::chrono::milliseconds(i));
        word += static_cast<char>('a' + i % 26);
    }
    rig.filter.line("error", "[Window] start failed: an error still gets through", rig.at(200ms));
    ASSERT_GE(rig.lines.size(), 3u);
    EXPECT_LE(rig.bytes, 2000u + 300u);  // the notice and the error beyond the cap
    auto notice = rig.lines[rig.lines.size() - 2];
    EXPECT_EQ(notice.level, "error");
    EXPECT_EQ(notice.text,
              "[Log] this run's log reached its limit of 2000 bytes: only error lines are written "
              "from here on");
    EXPECT_EQ(rig.lines.back().text, "[Window] start failed: an error still gets through");
    std::size_t notices = 0;
    for (auto& line : rig.lines) notices += line.text.rfind("[Log] ", 0) == 0;
    EXPECT_EQ(notices, 1u);

    // A new destination has a budget of its own.
    rig.filter.restart(rig.at(300ms));
    rig.info("[Window] written again", 301ms);
    EXPECT_EQ(rig.lines.back(), info("[Window] written again"));
}

}  // namespace
