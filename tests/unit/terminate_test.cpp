// The quit hook over the fake platform. The system's quit request is played by
// FakeBackend::ask_terminate, which calls the handler that install registered.
#include <gtest/gtest.h>

#include <optional>

#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/main/quit_hook.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;
using platform::TerminateReply;

// Members are initialised in the order they are declared, before the constructor's body: backend
// and app are taken from fake, so fake must stay above them. Only main is filled in by the body.
struct Shell {
    Shell() {
        // No test here advances the fake's clock, so with ten minutes to wait each outcome comes
        // from the page's side and not from time running out.
        close->wait = 10min;
        app.manage(close);
        app.manage(std::make_shared<varnex::CloseWords>());
        app.manage(std::make_shared<varnex::updates::UpdateState>());
        main = backend->add_window("main");
        // Before install the backend has no handler, and quit() would give nullopt instead of a
        // reply.
        varnex::quit_hook::install(app);
    }
    std::optional<TerminateReply> quit() { return backend->ask_terminate(); }
    std::vector<bool> replies() const { return backend->terminate_replies(); }
    bool quitting() const { return varnex::closing(app)->quitting; }

    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeBackend> backend = fake.backend;
    platform::App app = fake.app;
    std::shared_ptr<varnex::CloseState> close = std::make_shared<varnex::CloseState>();
    std::shared_ptr<fake::FakeWindow> main;
};

// With no page to ask, the handler answers within the call and no request is begun, so the serial
// stays at 0.
TEST(terminate_hook, WithoutAWindowQuitsNow) {
    Shell shell;
    shell.backend->remove_window("main");
    EXPECT_EQ(shell.quit(), TerminateReply::Now);
    EXPECT_EQ(varnex::closing(shell.app)->serial, 0u);
}

// A script result of "false" means a listener has taken the question, so it settles nothing; the
// reply waits for answered(). The system is then told yes or no, and the window is not destroyed
// in either case.
TEST(terminate_hook, PageCancelsThenAnswersTheQuit) {
    for (bool allow : {true, false}) {
        Shell shell;
        EXPECT_EQ(shell.quit(), TerminateReply::Later);
        EXPECT_EQ(shell.main->scripts().size(), 1u);
        EXPECT_TRUE(shell.quitting());
        shell.main->complete_next("false");
        EXPECT_TRUE(shell.replies().empty());
        varnex::answered(shell.app, allow);
        EXPECT_EQ(shell.replies(), std::vector<bool>{allow});
        EXPECT_EQ(shell.main->destroys(), 0);
        EXPECT_FALSE(shell.quitting());
    }
}

// Here "true" is the script's word that nobody listens, which counts as consent without any call
// to answered().
TEST(terminate_hook, PageWithoutListenerAllowsTheQuitWhenTheScriptCompletes) {
    Shell shell;
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    shell.main->complete_next("true");
    EXPECT_EQ(shell.replies(), std::vector<bool>{true});
    EXPECT_EQ(shell.main->destroys(), 0);
}

// The request is settled before the handler returns, so the answer is its return value. A later
// reply as well would answer the same quit twice.
TEST(terminate_hook, AnsweredDuringTheRequestQuitsNow) {
    Shell shell;
    shell.main->refuse_scripts(true);  // the page cannot be reached
    EXPECT_EQ(shell.quit(), TerminateReply::Now);
    EXPECT_TRUE(shell.replies().empty());
    EXPECT_FALSE(shell.quitting());
}

// Script results come back in the order the scripts were sent, so the first belongs to the close
// button's request. The quit takes that request over: one reply goes out and the window is not
// destroyed.
TEST(terminate_hook, QuitWhileAWindowCloseIsPendingAsksThePageAgain) {
    Shell shell;
    varnex::request_close(shell.app);  // the close button
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    EXPECT_EQ(shell.main->scripts().size(), 2u);
    shell.main->complete_next("false");  // the window close's stale result
    shell.main->complete_next("false");
    varnex::answered(shell.app, true);
    EXPECT_EQ(shell.replies(), std::vector<bool>{true});
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(terminate_hook, SecondQuitIsCancelledAndTheFirstGetsTheEventualAnswer) {
    Shell shell;
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    EXPECT_EQ(shell.quit(), TerminateReply::Cancel);
    EXPECT_EQ(shell.main->scripts().size(), 2u);  // the page was asked again
    EXPECT_EQ(varnex::closing(shell.app)->serial, 2u);
    // Taken as current, this "true" would allow the quit as a page without a listener does. It
    // belongs to serial 1 while the request now stands at 2, so it is dropped.
    shell.main->complete_next("true");  // the first request's result: stale
    EXPECT_TRUE(shell.replies().empty());
    shell.main->complete_next("false");
    varnex::answered(shell.app, false);
    // The refusal just above has settled the quit, so this late consent finds nothing to answer
    // and the replies stay at one.
    varnex::answered(shell.app, true);
    EXPECT_EQ(shell.replies(), std::vector<bool>{false});
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(terminate_hook, ReplyGoesToTheBackend) {
    Shell shell;
    varnex::quit_hook::reply(shell.app, true);
    varnex::quit_hook::reply(shell.app, false);
    EXPECT_EQ(shell.replies(), (std::vector<bool>{true, false}));
}

}  // namespace
