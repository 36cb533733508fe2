// Time and threads in the seam, over the fake's manual clock: when timers fire and in what order,
// what cancel promises, and App's one choice between running now and posting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;

TEST(timer, FiresWhenDueInTimeOrderThenPostingOrderWithWhatFiredTimersPost) {
    auto fake = fake::make_app();
    std::vector<std::string> ran;
    fake.app.post_after(30ms, [&] { ran.push_back("c@30"); });
    fake.app.post_after(10ms, [&] {
        ran.push_back("a@10");
        // Posted at 10 for 15 later: due at 25, inside this same advance.
        fake.app.post_after(15ms, [&] { ran.push_back("e@25"); });
    });
    fake.app.post_after(30ms, [&] { ran.push_back("d@30"); });
    fake.app.post_after(20ms, [&] { ran.push_back("b@20"); });

    EXPECT_EQ(fake.backend->advance(9ms), 0u);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(fake.backend->advance(1ms), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"a@10"});
    EXPECT_EQ(fake.backend->advance(19ms), 2u);  // to 29: b@20, e@25
    EXPECT_EQ(fake.backend->advance(1ms), 2u);   // 30: c and d, in posting order
    EXPECT_EQ(ran, (std::vector<std::string>{"a@10", "b@20", "e@25", "c@30", "d@30"}));
    EXPECT_EQ(fake.backend->now(), 30ms);
    EXPECT_EQ(fake.backend->timers(), 0u);

    fake.app.post_after(0ms, [&] { ran.push_back("now"); });
    EXPECT_EQ(fake.backend->advance(0ms), 1u);
    EXPECT_EQ(ran.back(), "now");
}

TEST(timer, CancelBeforeTheTimeStopsItAndLetsGoOfWhatTheTaskHolds) {
    auto fake = fake::make_app();
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    auto timer = fake.app.post_after(5ms, [&ran, held] { ran = true; });
    held.reset();
    ASSERT_TRUE(timer);
    EXPECT_FALSE(watch.expired());

    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a copy is what this tries
    auto copy = timer;
    EXPECT_TRUE(copy.cancel());
    EXPECT_TRUE(watch.expired());  // at once, not when the time comes
    EXPECT_FALSE(timer.cancel());  // every copy cancels the same task, once
    EXPECT_EQ(fake.backend->advance(1s), 0u);
    EXPECT_FALSE(ran);
}

TEST(timer, CancelAfterFiringAfterTheAppIsGoneAndOfARefusedTimerDoesNothing) {
    platform::Timer fired, orphan;
    {
        auto fake = fake::make_app();
        int runs = 0;
        fired = fake.app.post_after(1ms, [&] { ++runs; });
        orphan = fake.app.post_after(1h, [] {});
        fake.backend->advance(1ms);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(fired.cancel());
        EXPECT_EQ(runs, 1);

        fake.backend->refuse_posts(true);
        auto refused = fake.app.post_after(1ms, [&] { ++runs; });
        EXPECT_FALSE(refused);
        EXPECT_FALSE(refused.cancel());
        fake.backend->advance(1s);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(platform::Timer().cancel());
    }
    EXPECT_TRUE(orphan.cancel());  // the backend is gone; the handle still works
    EXPECT_FALSE(fired.cancel());
}

// Cancels from other threads against the clock firing on this one: every timer either ran or was
// cancelled, never both and never neither, and cancel reports which.
TEST(timer_race, CancelAgainstFiringHasExactlyOneWinnerPerTimer) {
    auto fake = fake::make_app();
    constexpr int count = 2000, cancellers = 4;
    std::vector<std::atomic<int>> runs(count);
    std::vector<platform::Timer> timers;
    for (int i = 0; i < count; ++i)
        timers.push_back(fake.app.post_after(std::chrono::milliseconds(i % 50),
                                             [&runs, i] { runs[i].fetch_add(1); }));
    std::vector<std::atomic<int>> cancelled(count);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < cancellers; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = t; i < count; ++i)
                if (timers[i].cancel()) cancelled[i].fetch_add(1);
        });
    go = true;
    for (int step = 0; step < 50; ++step) fake.backend->advance(1ms);
    for (auto& thread : threads) thread.join();
    fake.backend->advance(1s);
    for (int i = 0; i < count; ++i) ASSERT_EQ(runs[i] + cancelled[i], 1) << "timer " << i;
}

TEST(on_main, RunsAtOnceOnTheMainThreadElsePostsAndSaysWhenRefused) {
    auto fake = fake::make_app();
    fake.backend->set_main_thread(std::this_thread::get_id());
    int runs = 0;
    EXPECT_TRUE(fake.app.on_main([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fake.backend->pump(), 0u);

    std::thread([&] { EXPECT_TRUE(fake.app.on_main([&] { ++runs; })); }).join();
    EXPECT_EQ(runs, 1);  // posted, not run on the other thread
    EXPECT_EQ(fake.backend->pump(), 1u);
    EXPECT_EQ(runs, 2);

    fake.backend->refuse_posts(true);
    std::thread([&] { EXPECT_FALSE(fake.app.on_main([&] { ++runs; })); }).join();
    EXPECT_TRUE(fake.app.on_main([&] { ++runs; }));  // on the main thread nothing is posted
    EXPECT_EQ(runs, 3);
}

// The backend is written for the main thread only: App brings these calls there, and a dialog
// that can never show answers at once.
TEST(on_main, MainThreadOperationsReachTheBackendOnlyOnTheMainThread) {
    auto fake = fake::make_app();
    fake.backend->set_main_thread(std::this_thread::get_id());
    std::optional<platform::DialogChoice> refused;
    std::thread([&] {
        fake.app.show_message({}, [](platform::DialogChoice) {});
        fake.app.reply_to_terminate(true);
        fake.app.waiting_for_page(true);
    }).join();
    EXPECT_TRUE(fake.backend->shown_dialogs().empty());
    EXPECT_TRUE(fake.backend->terminate_replies().empty());
    EXPECT_TRUE(fake.backend->page_waits().empty());
    EXPECT_EQ(fake.backend->pump(), 3u);
    EXPECT_EQ(fake.backend->shown_dialogs().size(), 1u);
    EXPECT_EQ(fake.backend->terminate_replies(), std::vector<bool>{true});
    EXPECT_EQ(fake.backend->page_waits(), std::vector<bool>{true});

    fake.backend->refuse_posts(true);
    std::thread([&] {
        fake.app.show_message({}, [&](platform::DialogChoice choice) { refused = choice; });
    }).join();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, std::nullopt);
    EXPECT_EQ(fake.backend->shown_dialogs().size(), 1u);
}

}  // namespace
