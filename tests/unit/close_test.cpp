// The close handshake over the fake platform: who may answer a request, and that exactly one
// answer is carried out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/main/quit_hook.hpp"
#include "src/page/page_events.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;
using varnex::CloseState;

struct Snapshot {
    std::uint64_t serial;
    bool pending, heard, quitting, asking;
};

// The shell's close records over a fake with a window "main". Waiters are timers on the fake's
// manual clock: none acts unless a test advances it.
struct Shell {
    explicit Shell(std::chrono::milliseconds wait = 10min) {
        close->wait = wait;
        app.manage(close);
        app.manage(words);
        app.manage(update);
        main = backend->add_window("main");
    }

    Snapshot state() const {
        auto guard = varnex::closing(app);
        return {guard->serial, guard->pending, guard->heard, guard->quitting, guard->asking};
    }
    void set_restart(bool restart) { update->record.restart = restart; }
    bool restart() const {
        std::lock_guard lock(update->mutex);
        return update->record.restart;
    }

    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeBackend> backend = fake.backend;
    platform::App app = fake.app;
    std::shared_ptr<CloseState> close = std::make_shared<CloseState>();
    std::shared_ptr<varnex::CloseWords> words = std::make_shared<varnex::CloseWords>();
    std::shared_ptr<varnex::updates::UpdateState> update =
        std::make_shared<varnex::updates::UpdateState>();
    std::shared_ptr<fake::FakeWindow> main;
};

TEST(close_request, BringsTheWindowForwardAndAsksThePage) {
    Shell shell;
    shell.main->fail_window_operations(true);  // failures to raise do not stop the request
    varnex::request_close(shell.app);

    EXPECT_EQ(shell.main->scripts(), std::vector<std::string>{varnex::page_events::close_request});
    EXPECT_EQ(
        shell.main->scripts()[0],
        "window.dispatchEvent(new CustomEvent('varnex-close-request', { cancelable: true }))");
    EXPECT_EQ(shell.main->waiting_results(), 1u);
    EXPECT_EQ(shell.main->shows(), 1);
    auto s = shell.state();
    EXPECT_EQ(s.serial, 1u);
    EXPECT_TRUE(s.pending);
    EXPECT_FALSE(s.heard);
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(close_request, WithoutAWindowChangesNothing) {
    Shell shell;
    auto other = shell.backend->add_window("other");
    shell.backend->remove_window("main");
    varnex::request_close(shell.app);
    auto s = shell.state();
    EXPECT_EQ(s.serial, 0u);
    EXPECT_FALSE(s.pending);
    EXPECT_TRUE(other->scripts().empty());
    EXPECT_EQ(other->shows() + other->focuses() + other->unminimizes(), 0);
}

// The page's completion value decides: only "false" (a listener cancelled) takes charge.
TEST(close_page_result, AnythingButFalseClosesAtOnce) {
    const std::optional<std::string> closing_values[] = {"true", std::nullopt, "",     "\"false\"",
                                                         "null", "0",          "False"};
    for (const auto& value : closing_values) {
        Shell shell;
        varnex::request_close(shell.app);
        ASSERT_TRUE(shell.main->complete_next(value));
        EXPECT_EQ(shell.main->destroys(), 1) << value.value_or("<no value>");
        EXPECT_FALSE(shell.state().pending);
    }
}

TEST(close_page_result, FalseHandsTheRequestToThePage) {
    Shell shell;
    varnex::request_close(shell.app);
    ASSERT_TRUE(shell.main->complete_next("false"));
    auto s = shell.state();
    EXPECT_TRUE(s.pending);
    EXPECT_TRUE(s.heard);
    EXPECT_EQ(shell.main->destroys(), 0);

    varnex::unheard(shell.app, s.serial);  // the waiter without texts: the page has it now
    EXPECT_TRUE(shell.state().pending);
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(close_answer, TrueAfterCancelDestroysTheWindow) {
    Shell shell;
    shell.set_restart(true);
    varnex::request_close(shell.app);
    shell.main->complete_next("false");
    varnex::answered(shell.app, true);
    EXPECT_EQ(shell.main->destroys(), 1);
    EXPECT_TRUE(shell.restart());  // a restart for an update goes ahead
    EXPECT_FALSE(shell.state().pending);
    EXPECT_EQ(shell.main->scripts().size(), 1u);  // destroyed, not closed: no second request
    EXPECT_TRUE(shell.backend->terminate_replies().empty());
}

TEST(close_answer, FalseAfterCancelKeepsTheWindowAndWithdrawsTheRestart) {
    Shell shell;
    shell.set_restart(true);
    varnex::request_close(shell.app);
    shell.main->complete_next("false");
    varnex::answered(shell.app, false);
    EXPECT_EQ(shell.main->destroys(), 0);
    EXPECT_FALSE(shell.restart());
    EXPECT_FALSE(shell.state().pending);
    EXPECT_TRUE(shell.backend->terminate_replies().empty());
}

TEST(close_answer, PendingQuitGetsTheAnswerAsItsReply) {
    for (bool allow : {true, false}) {
        Shell shell;
        varnex::request_close(shell.app);
        varnex::closing(shell.app)->quitting = true;  // as the quit hook marks it
        shell.main->complete_next("false");
        varnex::answered(shell.app, allow);
        EXPECT_EQ(shell.backend->terminate_replies(), std::vector<bool>{allow});
        EXPECT_EQ(shell.main->destroys(), 0);  // the platform ends the run, not the window
        EXPECT_FALSE(shell.state().quitting);
    }
}

TEST(close_answer, SecondAnswerDoesNothing) {
    Shell shell;
    varnex::request_close(shell.app);
    shell.main->complete_next("false");
    varnex::answered(shell.app, false);
    shell.set_restart(true);
    varnex::answered(shell.app, false);  // would withdraw the restart again
    varnex::answered(shell.app, true);   // would destroy the window
    EXPECT_TRUE(shell.restart());
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(close_answer, WithNothingPendingDoesNothing) {
    Shell shell;
    shell.set_restart(true);
    varnex::answered(shell.app, true);
    varnex::answered(shell.app, false);
    EXPECT_EQ(shell.main->destroys(), 0);
    EXPECT_TRUE(shell.restart());
}

TEST(close_request, ScriptNotAcceptedClosesAtOnce) {
    Shell shell;
    shell.main->refuse_scripts(true);
    varnex::request_close(shell.app);
    EXPECT_EQ(shell.main->destroys(), 1);
    EXPECT_FALSE(shell.state().pending);
}

TEST(close_request, TwoInQuickSuccessionOnlyTheSecondActs) {
    Shell shell;
    varnex::request_close(shell.app);
    varnex::request_close(shell.app);
    EXPECT_EQ(shell.main->scripts().size(), 2u);
    EXPECT_EQ(shell.main->shows(), 2);
    EXPECT_EQ(shell.main->focuses(), 2);
    EXPECT_EQ(shell.state().serial, 2u);

    shell.main->complete_next("true");  // the first request's result: stale
    EXPECT_EQ(shell.main->destroys(), 0);
    EXPECT_TRUE(shell.state().pending);
    varnex::unheard(shell.app, 1);  // the first request's waiter: stale too
    EXPECT_EQ(shell.main->destroys(), 0);

    shell.main->complete_next("true");
    EXPECT_EQ(shell.main->destroys(), 1);
}

TEST(close_page_result, LateFalseDoesNotMarkANewerRequestHeard) {
    Shell shell;
    varnex::request_close(shell.app);
    varnex::request_close(shell.app);
    shell.main->complete_next("false");  // belongs to request 1
    EXPECT_FALSE(shell.state().heard);
    varnex::unheard(shell.app, 2);  // request 2 is not the page's: it closes
    EXPECT_EQ(shell.main->destroys(), 1);
}

TEST(close_page_result, LateFalseAfterAnAnswerOnlySetsHeardUntilTheNextRequest) {
    Shell shell;
    varnex::request_close(shell.app);
    varnex::answered(shell.app, false);
    shell.main->complete_next("false");
    auto s = shell.state();
    EXPECT_FALSE(s.pending);
    EXPECT_TRUE(s.heard);
    varnex::request_close(shell.app);
    EXPECT_FALSE(shell.state().heard);
}

TEST(close_waiter, SilentPageWithoutTextsClosesAfterTheWait) {
    Shell shell(40ms);
    varnex::request_close(shell.app);
    shell.backend->advance(39ms);
    EXPECT_EQ(shell.main->destroys(), 0);
    EXPECT_TRUE(shell.state().pending);
    EXPECT_EQ(shell.backend->advance(1ms), 1u);
    EXPECT_EQ(shell.main->destroys(), 1);
    EXPECT_TRUE(shell.backend->shown_dialogs().empty());
    EXPECT_FALSE(shell.state().pending);
}

TEST(close_waiter, TheRealWaitIsFiveSeconds) {
    Shell shell;
    shell.close->wait = CloseState{}.wait;
    varnex::request_close(shell.app);
    shell.backend->advance(4999ms);
    EXPECT_EQ(shell.main->destroys(), 0);
    shell.backend->advance(1ms);
    EXPECT_EQ(shell.main->destroys(), 1);
}

TEST(close_waiter, PageThatCancelledIsNeverClosedByTheWaiter) {
    Shell shell(20ms);
    varnex::store_close_texts(shell.app, {"Still busy", "Close", "Wait"});
    varnex::request_close(shell.app);
    shell.main->complete_next("false");
    EXPECT_EQ(shell.backend->advance(1h), 1u);  // well past the waiter, which finds it heard
    EXPECT_TRUE(shell.backend->shown_dialogs().empty());
    EXPECT_EQ(shell.main->destroys(), 0);
    EXPECT_TRUE(shell.state().pending);
}

// A waiter is cancelled with its request: once answered, or once a newer request has its own.
// It never holds the application: with the last handle gone, the application goes.
TEST(close_waiter, EndsWithItsRequestAndHoldsTheApplicationOnlyWeakly) {
    Shell shell(40ms);
    varnex::request_close(shell.app);
    varnex::request_close(shell.app);
    EXPECT_EQ(shell.backend->timers(), 2u);
    varnex::answered(shell.app, false);
    EXPECT_EQ(shell.backend->advance(1h), 0u);  // both cancelled: none fired

    std::weak_ptr<fake::FakeBackend> watch;
    {
        Shell other(40ms);
        watch = other.backend;
        varnex::request_close(other.app);
        EXPECT_EQ(other.backend->timers(), 1u);
    }
    EXPECT_TRUE(watch.expired());
}

// The platform holds the session's end while a request waits for the page. Notices are posted
// from whichever thread changed the request and reach the main thread in any order, so each one
// tells what holds when it runs there: the last one is always the truth.
TEST(close_hold, ThePlatformHearsWhetherARequestWaitsWhenTheNoticeRuns) {
    Shell shell;
    varnex::request_close(shell.app);
    shell.backend->pump();
    EXPECT_EQ(shell.backend->page_waits(), std::vector<bool>{true});
    shell.main->complete_next("false");  // heard: still waiting, nothing new to tell
    varnex::answered(shell.app, false);
    shell.backend->pump();
    EXPECT_EQ(shell.backend->page_waits(), (std::vector<bool>{true, false}));

    // Three changes before the main thread runs any notice: all three tell the end state.
    varnex::request_close(shell.app);
    varnex::answered(shell.app, false);
    varnex::request_close(shell.app);
    shell.backend->pump();
    EXPECT_EQ(shell.backend->page_waits(), (std::vector<bool>{true, false, true, true, true}));
}

// Exactly one of many concurrent answers to one request is carried out. Marking each request as a
// quit makes every winner observable: it is the one that replies.
TEST(close_race, ManyConcurrentAnswersHaveOneWinnerPerRequest) {
    Shell shell;
    constexpr int rounds = 200, answerers = 6;
    for (int round = 0; round < rounds; ++round) {
        varnex::request_close(shell.app);
        varnex::closing(shell.app)->quitting = true;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < answerers; ++i)
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                varnex::answered(shell.app, i % 2 == 0);
            });
        go = true;
        for (auto& t : threads) t.join();
        ASSERT_EQ(shell.backend->terminate_replies().size(), std::size_t(round + 1));
    }
    EXPECT_EQ(shell.main->destroys(), 0);
}

// Requests and answers from command threads, the quit hook with page results, dialog choices and
// every request's waiter (timers due at once) on the "main thread", all at once: no deadlock, and
// every quit told Later gets exactly one reply. Nothing here allows a close, so the window stays.
TEST(close_race, RequestsAnswersQuitsAndWaitersInterleaved) {
    Shell shell(0ms);
    varnex::store_close_texts(shell.app, {"Not responding", "Close", "Wait"});
    constexpr int per_thread = 150, max_quits = 300;
    std::atomic<int> running{4};
    std::atomic<bool> main_named{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!main_named) std::this_thread::yield();
            for (int k = 0; k < per_thread; ++k) {
                varnex::request_close(shell.app);
                std::this_thread::sleep_for(300us);
            }
            --running;
        });
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!main_named) std::this_thread::yield();
            for (int k = 0; k < per_thread; ++k) {
                varnex::answered(shell.app, false);
                std::this_thread::sleep_for(100us);
            }
            --running;
        });

    int later = 0, quits = 0;
    std::size_t next_dialog = 0;
    std::thread main_thread([&] {
        // What the backend does on the main thread (replies to the quit, the platform's notices)
        // reaches it from the command threads through posted tasks, as in the real loop.
        shell.backend->set_main_thread(std::this_thread::get_id());
        main_named = true;
        while (running > 0 && quits < max_quits) {
            shell.backend->pump();
            if (varnex::quit_hook::should_terminate(shell.app) == platform::TerminateReply::Later)
                ++later;
            shell.backend->advance(0ms);  // the waiters due by now
            // Every other round the page stays silent, so waiters and dialogs join in.
            if (++quits % 2 == 0)
                while (shell.main->complete_next("false")) {}
            for (auto shown = shell.backend->shown_dialogs().size(); next_dialog < shown;
                 ++next_dialog)
                shell.backend->answer_dialog(next_dialog, 1);
            std::this_thread::sleep_for(50us);
        }
    });
    for (auto& t : threads) t.join();
    main_thread.join();

    // This thread is the main thread from here on.
    shell.backend->set_main_thread(std::this_thread::get_id());
    shell.backend->advance(0ms);
    varnex::answered(shell.app, false);  // settles whatever is still owed
    while (shell.backend->pump() > 0) {}
    EXPECT_EQ(shell.state().serial, std::uint64_t(2 * per_thread + quits));
    EXPECT_FALSE(shell.state().pending);
    EXPECT_EQ(shell.backend->terminate_replies().size(), std::size_t(later));
    EXPECT_EQ(shell.main->destroys(), 0);
}

}  // namespace
