// The portable handles bring every toolkit operation to the main thread, once; the backend's
// operations then run only there, and a checked build stops at one reached from elsewhere.
#include <gtest/gtest.h>

#include <thread>

#include "platform/page_calls/page_reply.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

// Calls app, window and page-reply handles from a helper thread, over a fake backend whose queue
// of posted work runs when a test calls pump(). The hop tests name their own thread as the main
// one, so what the helper asks for has to travel through that queue. on_another_thread joins
// before it returns, so a check placed after it and before pump() sees work that is posted but not
// yet run. refuse_posts(true) plays the loop that has ended. The last test turns this round: it
// makes another thread the main one and calls the backend directly, expecting the program to stop.
void on_another_thread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(MainThreadHops, WindowOperationsFromElsewhereRunOnTheMainThreadAndSkipAGoneWindow) {
    auto fake = fake::make_app();
    fake.backend->set_main_thread(std::this_thread::get_id());
    auto main = fake.backend->add_window("main");
    auto other = fake.backend->add_window("other");
    platform::Status eval, show, late;
    on_another_thread([&] {
        eval = fake.app.window("main")->eval("first()");
        show = fake.app.window("main")->show();
        late = fake.app.window("other")->eval("never()");
    });
    // Success here means that the operation was accepted for posting, not that it ran; even the
    // eval on "other", which is dropped later, reports success.
    EXPECT_TRUE(eval && show && late);
    EXPECT_TRUE(main->scripts().empty());  // posted, not yet run
    EXPECT_EQ(main->shows(), 0);
    // Marked gone between the post and the pump, so the queued eval meets a window that has gone
    // away since its caller was told of success.
    other->set_gone(true);
    fake.backend->pump();
    EXPECT_EQ(main->scripts(), std::vector<std::string>{"first()"});
    EXPECT_EQ(main->shows(), 1);
    EXPECT_TRUE(other->scripts().empty());

    // Once the loop has ended a posted operation is refused, and a gone window refuses at once.
    auto handle = *fake.app.window("main");
    fake.backend->refuse_posts(true);
    on_another_thread([&] { late = handle.eval("after()"); });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the event loop has ended");
    main->set_gone(true);
    // Called on the main thread while posts are still refused, yet the error names the window and
    // not the ended loop: the two refusals stay distinct.
    auto refused = handle.focus();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the window \"main\" is gone");
}

TEST(MainThreadHops, AppOperationsFromElsewhereWaitForTheMainThread) {
    auto fake = fake::make_app();
    fake.backend->set_main_thread(std::this_thread::get_id());
    on_another_thread([&] {
        fake.app.show_message({}, [](platform::DialogChoice) {});
        fake.app.waiting_for_page(true);
        fake.app.release_single_instance();
        fake.app.exit(3);
    });
    // The first status asked for is kept at once, even were the loop never to run the quit.
    EXPECT_EQ(fake.backend->exit_status(), 3);
    // The helper thread has been joined, so its four calls have returned; an empty record here
    // means their work is queued, not that it is late.
    EXPECT_TRUE(fake.backend->shown_dialogs().empty());
    EXPECT_TRUE(fake.backend->page_waits().empty());
    EXPECT_EQ(fake.backend->guard_releases(), 0);
    fake.backend->pump();
    EXPECT_EQ(fake.backend->shown_dialogs().size(), 1u);
    EXPECT_EQ(fake.backend->page_waits(), std::vector<bool>{true});
    EXPECT_EQ(fake.backend->guard_releases(), 1);
}

// Records where it was used and released.
class RecordingChannel : public platform::page_calls::AnswerChannel {
public:
    // Kept apart from the channel and shared with the test, because the channel's destructor
    // writes here and the test reads it after the channel is gone.
    struct Seen {
        std::vector<std::string> texts;
        std::vector<std::thread::id> threads;
        bool released = false;
        std::thread::id released_on;
    };
    explicit RecordingChannel(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    ~RecordingChannel() override {
        seen_->released = true;
        seen_->released_on = std::this_thread::get_id();
    }
    void send(std::string text) override {
        // Text and thread id are pushed as a pair, so texts[i] was sent on threads[i].
        seen_->texts.push_back(std::move(text));
        seen_->threads.push_back(std::this_thread::get_id());
    }

private:
    std::shared_ptr<Seen> seen_;
};

TEST(MainThreadHops, APageAnswerIsMadeWhereItIsGivenAndSentOnTheMainThreadOnce) {
    auto fake = fake::make_app();
    const auto here = std::this_thread::get_id();
    fake.backend->set_main_thread(here);
    auto seen = std::make_shared<RecordingChannel::Seen>();
    {
        // The reply lives in this inner block, so the test's hold on it ends before pump(). The
        // queued answer has to keep what it needs by itself.
        auto reply = std::make_shared<platform::page_calls::PageReply>(
            std::make_unique<RecordingChannel>(seen), platform::Json(7), fake.app.main_thread());
        on_another_thread([&] {
            reply->resolve(platform::Json{{"ok", true}});
            reply->reject("too late");  // a second answer is ignored
        });
        EXPECT_TRUE(seen->texts.empty());
    }
    fake.backend->pump();
    ASSERT_EQ(seen->texts.size(), 1u);
    EXPECT_NE(seen->texts[0].find("\"ok\":true"), std::string::npos) << seen->texts[0];
    EXPECT_EQ(seen->threads[0], here);
    EXPECT_TRUE(seen->released);
    EXPECT_EQ(seen->released_on, here);

    // Never answered: released on the main thread all the same. After the loop's end: left alone.
    auto unanswered = std::make_shared<RecordingChannel::Seen>();
    on_another_thread([&] {
        // A local of the helper thread: it is destroyed there with no answer given, yet the
        // channel must not be released until the pump below.
        platform::page_calls::PageReply reply(std::make_unique<RecordingChannel>(unanswered),
                                              platform::Json(8), fake.app.main_thread());
    });
    EXPECT_FALSE(unanswered->released);
    fake.backend->pump();
    EXPECT_TRUE(unanswered->released);
    EXPECT_EQ(unanswered->released_on, here);

    auto after_the_end = std::make_shared<RecordingChannel::Seen>();
    fake.backend->refuse_posts(true);
    on_another_thread([&] {
        platform::page_calls::PageReply reply(std::make_unique<RecordingChannel>(after_the_end),
                                              platform::Json(9), fake.app.main_thread());
        reply.resolve(nullptr);
    });
    // With posting refused there is no way to the main thread, so the channel is neither used nor
    // destroyed on the helper thread; both would be the wrong place for it.
    EXPECT_TRUE(after_the_end->texts.empty());
    EXPECT_FALSE(after_the_end->released);
}

TEST(MainThreadChecks, ABackendOperationReachedFromElsewhereStopsTheProgram) {
#if VARNEX_MAIN_THREAD_CHECKS
    // In this style the child process runs the test again from its start up to the statement that
    // should die, so the setup below is repeated for each EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fake = fake::make_app();
    auto window = fake.backend->add_window("main");
    std::thread::id elsewhere;
    // Borrows the id of a second thread, taken while this one was alive too, so the two ids differ
    // and the calls below count as coming from elsewhere.
    std::thread([&] { elsewhere = std::this_thread::get_id(); }).join();
    fake.backend->set_main_thread(elsewhere);
    EXPECT_DEATH(fake.backend->exit(0), "exit was called off the main thread");
    EXPECT_DEATH((void)window->eval("x"), "eval was called off the main thread");
    EXPECT_DEATH(fake.backend->show_message({}, {}), "show_message was called off the main thread");
#else
    GTEST_SKIP() << "main-thread checks are off in this build";
#endif
}

}  // namespace
