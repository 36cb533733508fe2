// The processes seam's starting point for a new platform: it links, and it says "not supported".
#include <gtest/gtest.h>

#include "platform/processes.hpp"

TEST(UnsupportedProcesses, SpawnSaysNotSupported) {
    auto child = platform::processes::spawn({"engine", {}, {}, std::nullopt, std::nullopt});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message, "not supported");
}
