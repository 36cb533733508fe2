// The quit hook through its real entry point, the handler that install registers with the
// backend: none before install, and each application's handler answers for that application,
// however many are installed.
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

TEST(terminate_slot, EachInstalledHandlerAnswersForItsOwnApplication) {
    auto first = shell_with_main();
    auto second = shell_with_main();
    EXPECT_EQ(first.backend->ask_terminate(), std::nullopt);  // nothing installed yet

    varnex::quit_hook::install(first.app);
    varnex::quit_hook::install(second.app);

    EXPECT_EQ(first.backend->ask_terminate(), platform::TerminateReply::Later);
    EXPECT_EQ(varnex::closing(first.app)->serial, 1u);
    EXPECT_EQ(varnex::closing(second.app)->serial, 0u);

    EXPECT_EQ(second.backend->ask_terminate(), platform::TerminateReply::Later);
    EXPECT_EQ(varnex::closing(second.app)->serial, 1u);
    EXPECT_EQ(varnex::closing(first.app)->serial, 1u);
}

// The backend keeps the handler, which holds its application only weakly.
TEST(terminate_slot, TheHandlerDoesNotKeepItsApplication) {
    std::weak_ptr<fake::FakeBackend> watch;
    {
        auto shell = shell_with_main();
        watch = shell.backend;
        varnex::quit_hook::install(shell.app);
        EXPECT_EQ(shell.backend->ask_terminate(), platform::TerminateReply::Later);
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
