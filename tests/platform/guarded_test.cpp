// Work run at a C boundary: whatever it throws stops there, as one error line naming the work,
// and a callback that answers its caller answers with the fallback.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/guarded.hpp"
#include "platform/log_line/log_line.hpp"

namespace {

std::vector<std::string> lines;

void keep(std::string_view level, std::string_view text) {
    lines.push_back(std::string(level) + " " + std::string(text));
}

class Guarded : public ::testing::Test {
protected:
    void SetUp() override {
        lines.clear();
        platform::log_line::forward_to(keep);
    }
    void TearDown() override { platform::log_line::forward_to(nullptr); }
};

TEST_F(Guarded, AnythingThrownIsOneLineNamingTheWork) {
    const std::vector<std::function<void()>> throwers = {
        [] { throw std::runtime_error("boom"); },
        [] { throw 42; },  // not even a std::exception
        [] { throw std::bad_alloc(); },
    };
    for (const auto& thrower : throwers) platform::guarded("the menu handler", thrower);
    EXPECT_EQ(lines, std::vector<std::string>(3, "error the menu handler ended with an exception"));

    bool ran = false;
    platform::guarded("quiet work", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(lines.size(), 3u);  // work that ends normally logs nothing
}

TEST_F(Guarded, AnAnsweringCallbackGivesItsAnswerOrTheFallback) {
    EXPECT_EQ(platform::guarded(
                  "the close handler", [] { return 0; }, 1),
              0);
    EXPECT_TRUE(lines.empty());

    auto throws = []() -> int { throw std::runtime_error("boom"); };
    EXPECT_EQ(platform::guarded("the close handler", throws, 1), 1);

    // A fallback with something to undo runs only after a throw, once the line is written.
    int undone = 0;
    auto undo = [&] {
        ++undone;
        EXPECT_EQ(lines.size(), 2u);
        return 7;
    };
    EXPECT_EQ(platform::guarded(
                  "the download handler", [] { return 3; }, undo),
              3);
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(platform::guarded("the download handler", throws, undo), 7);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"error the close handler ended with an exception",
                                        "error the download handler ended with an exception"}));
}

}  // namespace
