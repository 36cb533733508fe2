// The process-wide APP slot of the quit hook: empty until the first install, then holding that
// first handle for good. A program of its own, since the slot cannot be emptied again.
#include <gtest/gtest.h>

#include "src/main/close.hpp"
#include "src/main/quit_hook.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;

fake::FakeApp shell_with_main() {
    auto fake = fake::make_app();
    auto close = std::make_shared<varnex::CloseState>();
    close->wait = 10min;
    fake.app.manage(close);
    fake.backend->add_window("main");
    return fake;
}

TEST(terminate_slot, EmptyUntilInstalledThenKeepsTheFirstHandle) {
    EXPECT_EQ(varnex::terminate::should_terminate(), platform::TerminateReply::Now);

    auto first = shell_with_main();
    auto second = shell_with_main();
    varnex::terminate::install(first.app);
    varnex::terminate::install(second.app);

    EXPECT_EQ(varnex::terminate::should_terminate(), platform::TerminateReply::Later);
    EXPECT_EQ(varnex::closing(first.app)->serial, 1u);
    EXPECT_EQ(varnex::closing(second.app)->serial, 0u);

    // Each backend's own handler still answers for its own application.
    EXPECT_EQ(second.backend->ask_terminate(), platform::TerminateReply::Later);
    EXPECT_EQ(varnex::closing(second.app)->serial, 1u);
}

}  // namespace
