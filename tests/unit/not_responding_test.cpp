// The not-responding dialog over the fake platform: when it shows, in whose words, and which of
// its choices still count.
#include <gtest/gtest.h>

#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;

// The close records over a fake with a window "main"; waiters are timers on the fake's manual
// clock, so they only act in the tests that advance it.
struct Shell {
    // The default of ten minutes keeps the waiter out of tests that call ask_not_responding
    // themselves. Tests about the waiter pass a short time and move the clock up to it.
    explicit Shell(std::chrono::milliseconds wait = 10min) {
        close->wait = wait;
        // The app gets the same shared objects that the members hold, so a test can look straight
        // at the state the shell's functions change.
        app.manage(close);
        app.manage(words);
        app.manage(update);
        update->record.restart = true;  // a restart for an update waits on this close
        main = backend->add_window("main");
    }

    bool pending() const { return varnex::closing(app)->pending; }
    bool asking() const { return varnex::closing(app)->asking; }
    std::uint64_t serial() const { return varnex::closing(app)->serial; }
    // The update record is read under its mutex, as it is shared state; the result is a copy, so
    // the lock is released on return.
    bool restart() const {
        std::lock_guard lock(update->mutex);
        return update->record.restart;
    }
    std::size_t dialogs() const { return backend->shown_dialogs().size(); }
    // Returns a copy, which stays valid when later dialogs are added. An index with no dialog
    // throws from at() instead of reading past the end.
    platform::MessageDialog dialog(std::size_t i) const {
        return backend->shown_dialogs().at(i).dialog;
    }

    // backend and app below are initialised from this member, so it has to be declared before
    // them.
    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeBackend> backend = fake.backend;
    platform::App app = fake.app;
    std::shared_ptr<varnex::CloseState> close = std::make_shared<varnex::CloseState>();
    std::shared_ptr<varnex::CloseWords> words = std::make_shared<varnex::CloseWords>();
    std::shared_ptr<varnex::updates::UpdateState> update =
        std::make_shared<varnex::updates::UpdateState>();
    std::shared_ptr<fake::FakeWindow> main;
};

TEST(not_responding, HungPageWithTextsGetsTheWarningAfterTheWait) {
    Shell shell(60ms);
    // The order is message, closing button, waiting button. The position of the buttons matters
    // later, because a choice is reported as an index.
    varnex::store_close_texts(shell.app, {"The page is not responding.", "Close", "Wait"});
    varnex::request_close(shell.app);
    // One millisecond short of the 60 ms wait nothing may show; the next step lands exactly on it.
    // Together the two steps pin the moment from both sides.
    shell.backend->advance(59ms);
    EXPECT_EQ(shell.dialogs(), 0u);
    shell.backend->advance(1ms);
    ASSERT_EQ(shell.dialogs(), 1u);

    auto dialog = shell.dialog(0);
    EXPECT_EQ(dialog.kind, platform::MessageKind::Warning);
    EXPECT_EQ(dialog.title, "Varnex");
    EXPECT_EQ(dialog.message, "The page is not responding.");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Close", "Wait"}));
    EXPECT_EQ(dialog.parent, std::optional<std::string>("main"));
    // Showing the dialog answers nothing: the window stays until a choice is made, and asking
    // marks that a dialog is open.
    EXPECT_TRUE(shell.asking());
    EXPECT_EQ(shell.main->destroys(), 0);
}

// What the user's choice does with the request still pending.
TEST(not_responding, ChoiceAnswersTheRequest) {
    struct Case {
        platform::DialogChoice choice;
        bool destroyed;
    };
    // Choice 0 is the first button and closes. Choice 1 is the second and stays. Dismissing the
    // dialog gives no index and counts as staying, so a window is never closed without an explicit
    // choice.
    const Case cases[] = {{0, true}, {1, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        Shell shell;
        varnex::store_close_texts(shell.app, {"m", "Close", "Wait"});
        varnex::request_close(shell.app);
        // Called directly with the current serial, this does what the waiter would do after the
        // wait, without moving the clock.
        varnex::ask_not_responding(shell.app, shell.serial());
        ASSERT_EQ(shell.dialogs(), 1u);
        ASSERT_TRUE(shell.backend->answer_dialog(0, c.choice));
        SCOPED_TRACE(c.choice ? std::to_string(*c.choice) : "dismissed");
        // Compares a count, not a flag, so a choice that destroyed the window twice would fail
        // too.
        EXPECT_EQ(shell.main->destroys(), c.destroyed ? 1 : 0);
        EXPECT_EQ(shell.restart(), c.destroyed);  // staying withdraws the restart
        // Closing, staying and dismissing all end the request, so the next close starts afresh.
        EXPECT_FALSE(shell.pending());
        EXPECT_FALSE(shell.asking());
    }
}

// No texts were stored, so there are no words to ask with. A hung page must not keep the window
// open for ever, so the close goes ahead at 40 ms with no dialog.
TEST(not_responding, WithoutTextsTheCloseProceedsAfterTheWait) {
    Shell shell(40ms);
    varnex::request_close(shell.app);
    shell.backend->advance(39ms);
    EXPECT_EQ(shell.main->destroys(), 0);
    shell.backend->advance(1ms);
    EXPECT_EQ(shell.main->destroys(), 1);
    EXPECT_EQ(shell.dialogs(), 0u);
}

// Stored empty strings are not the same as no stored texts: here the dialog still shows, with an
// empty message and two empty buttons, where missing texts would have closed the window.
TEST(not_responding, EmptyTextsAreShownAsTheyAre) {
    Shell shell;
    varnex::store_close_texts(shell.app, {"", "", ""});
    varnex::request_close(shell.app);
    varnex::ask_not_responding(shell.app, shell.serial());
    ASSERT_EQ(shell.dialogs(), 1u);
    EXPECT_EQ(shell.dialog(0).message, "");
    EXPECT_EQ(shell.dialog(0).buttons, (std::vector<std::string>{"", ""}));
}

// When ask_not_responding finds nothing to ask about.
TEST(not_responding, NoDialogForAStaleAnsweredOrHeardRequest) {
    {
        Shell shell;  // a newer request owns the wait
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        varnex::request_close(shell.app);
        // The second request raised the serial to 2, so a waiter that still carries 1 has lost its
        // claim.
        varnex::ask_not_responding(shell.app, 1);
        EXPECT_EQ(shell.dialogs(), 0u);
        EXPECT_FALSE(shell.asking());
    }
    {
        Shell shell;  // answered meanwhile
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        varnex::answered(shell.app, false);
        // Only one request was made, so it is the answer, not a newer request, that keeps the
        // dialog away.
        varnex::ask_not_responding(shell.app, 1);
        EXPECT_EQ(shell.dialogs(), 0u);
    }
    {
        Shell shell;  // the page took charge
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        // dispatchEvent returns false when a listener cancelled the event. The page is alive and
        // has taken over the decision, so the request stays pending but no dialog may interrupt
        // it.
        shell.main->complete_next("false");
        varnex::ask_not_responding(shell.app, 1);
        EXPECT_EQ(shell.dialogs(), 0u);
        EXPECT_TRUE(shell.pending());
    }
    {
        Shell shell;  // no texts and stale: nothing at all
        varnex::request_close(shell.app);
        varnex::request_close(shell.app);
        // Without texts a current request would close the window here. The stale serial has to be
        // noticed before that path is taken, or an old waiter would close a window whose newer
        // request is still waiting.
        varnex::ask_not_responding(shell.app, 1);
        EXPECT_EQ(shell.main->destroys(), 0);
        EXPECT_TRUE(shell.pending());
    }
}

TEST(not_responding, TwoRequestsApartOnAHungPageShowOneDialogFromTheSecondWaiter) {
    Shell shell(300ms);
    varnex::store_close_texts(shell.app, {"m", "Close", "Wait"});
    varnex::request_close(shell.app);
    shell.backend->advance(180ms);
    varnex::request_close(shell.app);
    // The clock now stands at 180 + 299 = 479 ms. The first waiter came due at 300 and found
    // serial 2; the second is due at 180 + 300 = 480, one step further on.
    shell.backend->advance(299ms);  // past the first waiter's time: it is stale
    EXPECT_EQ(shell.dialogs(), 0u);
    shell.backend->advance(1ms);
    EXPECT_EQ(shell.dialogs(), 1u);
    // A long time later there is still one dialog: neither waiter fires again while it stays
    // unanswered.
    shell.backend->advance(1h);
    EXPECT_EQ(shell.dialogs(), 1u);
}

TEST(not_responding, OnlyOneDialogAtATimeAndItsChoiceAnswersTheNewerRequest) {
    Shell shell;
    varnex::store_close_texts(shell.app, {"m", "Close", "Wait"});
    varnex::request_close(shell.app);
    varnex::ask_not_responding(shell.app, 1);
    varnex::request_close(shell.app);  // the user closes again while the dialog shows
    // Serial 2 is current and pending, so only the dialog already open stops a second one.
    varnex::ask_not_responding(shell.app, 2);
    EXPECT_EQ(shell.dialogs(), 1u);
    // The dialog was opened for request 1, but its choice goes to whatever request is pending now,
    // which is request 2. If it were tied to serial 1, the user's Close would be lost.
    shell.backend->answer_dialog(0, 0);
    EXPECT_EQ(shell.main->destroys(), 1);
}

TEST(not_responding, TextsChangedWhileTheDialogShowsApplyToTheNextOne) {
    Shell shell;
    varnex::store_close_texts(shell.app, {"old", "Close", "Wait"});
    varnex::request_close(shell.app);
    varnex::ask_not_responding(shell.app, shell.serial());
    varnex::store_close_texts(shell.app, {"new", "Schliessen", "Warten"});
    // The open dialog keeps the words it was shown with.
    EXPECT_EQ(shell.dialog(0).message, "old");
    // Button 1 ends the first request and frees the dialog, so the request below can ask again and
    // pick up the new texts.
    shell.backend->answer_dialog(0, 1);

    varnex::request_close(shell.app);
    varnex::ask_not_responding(shell.app, shell.serial());
    ASSERT_EQ(shell.dialogs(), 2u);
    EXPECT_EQ(shell.dialog(1).message, "new");
    EXPECT_EQ(shell.dialog(1).buttons, (std::vector<std::string>{"Schliessen", "Warten"}));
}

// Answers that arrive by other means while the dialog shows win; the later choice is ignored.
TEST(not_responding, ChoiceAfterAnotherAnswerIsIgnored) {
    {
        Shell shell;  // close_answer true
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        varnex::ask_not_responding(shell.app, 1);
        // Closes the window while the dialog is still open, which leaves no pending request for
        // the choice below.
        varnex::answered(shell.app, true);
        EXPECT_EQ(shell.main->destroys(), 1);
        // Staying would normally withdraw the restart, so a restart that is still set proves this
        // choice was ignored.
        shell.backend->answer_dialog(0, 1);
        EXPECT_TRUE(shell.restart());
        EXPECT_FALSE(shell.asking());
    }
    {
        Shell shell;  // a late uncancelled event ("true")
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        varnex::ask_not_responding(shell.app, 1);
        // The page's script finished late with "true", meaning nobody cancelled the event, so the
        // close goes ahead without waiting for the dialog.
        shell.main->complete_next("true");
        EXPECT_EQ(shell.main->destroys(), 1);
        shell.backend->answer_dialog(0, 1);
        EXPECT_TRUE(shell.restart());
    }
    {
        Shell shell;  // the page cancels late: only close_answer may answer now
        varnex::store_close_texts(shell.app, {"m", "c", "w"});
        varnex::request_close(shell.app);
        varnex::ask_not_responding(shell.app, 1);
        shell.main->complete_next("false");
        // Button 0 would normally close. The page has meanwhile taken charge, so the click changes
        // nothing and the request stays pending until the page's own answer below.
        shell.backend->answer_dialog(0, 0);
        EXPECT_EQ(shell.main->destroys(), 0);
        EXPECT_TRUE(shell.pending());
        varnex::answered(shell.app, true);
        EXPECT_EQ(shell.main->destroys(), 1);
    }
}

TEST(not_responding, WindowGoneBeforeTheDialogShowsNone) {
    Shell shell;
    varnex::store_close_texts(shell.app, {"m", "c", "w"});
    varnex::request_close(shell.app);
    // The request was made while the window existed, so its serial is still current; it is the
    // missing window that prevents the dialog. Asking must stay unset as well, since no choice
    // would ever arrive to clear it.
    shell.backend->remove_window("main");
    varnex::ask_not_responding(shell.app, 1);
    EXPECT_EQ(shell.dialogs(), 0u);
    EXPECT_FALSE(shell.asking());
}

}  // namespace
