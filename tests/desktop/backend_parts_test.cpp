// The backend's own plumbing, without a window: posting to the main thread, its timers, named
// workers, the worker pool and the quit-signal watches, each over the real GLib loop and real
// signals.
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/common/worker_pool.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/menu_mnemonics.hpp"
#include "platform/linux/desktop/quit_signals.hpp"
#include "platform/linux/desktop/threads_glib.hpp"
#include "tests/desktop/spin_until.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using platform::linux_backend::GlibThreads;
using platform::linux_backend::QuitSignals;

TEST(GlibThreads, TasksFromManyThreadsAllRunOnTheMainThreadInEachPostersOrder) {
    GlibThreads main;
    std::vector<std::pair<int, int>> ran;  // touched on this thread only
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 4; ++poster)
        posters.emplace_back([&, poster] {
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(main.post([&, poster, i] {
                    EXPECT_TRUE(main.is_main_thread());
                    ran.emplace_back(poster, i);
                }));
        });
    for (auto& thread : posters) thread.join();
    ASSERT_TRUE(spin_until([&] { return ran.size() == 800; }));
    int next[4] = {};
    for (auto [poster, i] : ran) EXPECT_EQ(i, next[poster]++);
}

TEST(GlibThreads, RefusesAndDropsTasksOnceClosed) {
    GlibThreads main;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    bool ran = false;
    ASSERT_TRUE(main.post([&ran, alive] { ran = true; }));
    alive.reset();
    main.close();  // the queued task goes without running
    EXPECT_FALSE(main.post([&ran] { ran = true; }));
    spin_until([] { return false; }, 50ms);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

TEST(GlibThreads, TimersFireOnTheMainThreadNoSoonerThanTheirDelayInTimeOrder) {
    GlibThreads main;
    std::vector<int> ran;
    auto posted = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration first{};
    std::thread([&] {
        main.post_after(60ms, [&] {
            EXPECT_TRUE(main.is_main_thread());
            ran.push_back(60);
        });
        main.post_after(20ms, [&] {
            first = std::chrono::steady_clock::now() - posted;
            ran.push_back(20);
        });
    }).join();
    ASSERT_TRUE(spin_until([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{20, 60}));
    EXPECT_GE(first, 20ms);
}

// Cancels from another thread against the loop firing the same timers here: each timer either
// ran or was cancelled, exactly one of the two, and cancel said which.
TEST(GlibThreads, CancelAgainstFiringHasExactlyOneWinnerPerTimer) {
    GlibThreads main;
    constexpr int count = 400;
    std::vector<std::atomic<int>> runs(count), cancelled(count);
    std::vector<platform::Timer> timers;
    for (int i = 0; i < count; ++i)
        timers.push_back(main.post_after(std::chrono::milliseconds(i % 8),
                                         [&runs, i] { runs[i].fetch_add(1); }));
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        for (int i = count - 1; i >= 0; --i) {
            if (timers[i].cancel()) cancelled[i].fetch_add(1);
            if (i % 16 == 0) std::this_thread::sleep_for(200us);
        }
        done = true;
    });
    spin_until([&] { return done.load(); });
    canceller.join();
    spin_until([] { return false; }, 30ms);  // past every timer's time
    int fired = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(runs[i] + cancelled[i], 1) << "timer " << i;
        fired += runs[i];
    }
    RecordProperty("fired", fired);
}

TEST(GlibThreads, TimersNeverFireOnceClosedAndLaterOnesAreRefused) {
    GlibThreads main;
    bool ran = false;
    auto waiting = main.post_after(1ms, [&ran] { ran = true; });
    ASSERT_TRUE(waiting);
    main.close();
    EXPECT_FALSE(main.post_after(0ms, [&ran] { ran = true; }));
    spin_until([] { return false; }, 30ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(waiting.cancel());  // its time came after the end: dropped, not run
}

TEST(Workers, RunOnANamedThreadOfTheirOwn) {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<std::string> name;
    GlibThreads threads;
    auto started = threads.start_worker("drop delivery", [&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        std::lock_guard lock(mutex);
        name = buffer;
        ended.notify_one();
    });
    ASSERT_TRUE(started) << started.error().message;
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, 5s, [&] { return name.has_value(); }));
    EXPECT_EQ(*name, "drop delivery");
}

TEST(WorkerPool, RunsEveryTaskOnAtMostItsThreadsAndSurvivesAThrowingTask) {
    platform::common::WorkerPool pool(3);
    std::mutex mutex;
    std::condition_variable all_done;
    std::set<std::thread::id> threads;
    int done = 0;
    ASSERT_TRUE(pool.spawn([] { throw 1; }));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(pool.spawn([&] {
            std::this_thread::sleep_for(100us);
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (++done == 100) all_done.notify_one();
        }));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(all_done.wait_for(lock, 10s, [&] { return done == 100; }));
    EXPECT_LE(threads.size(), 3u);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

TEST(WorkerPool, RefusesTasksOnceClosed) {
    platform::common::WorkerPool pool(2);
    pool.close();
    EXPECT_FALSE(pool.spawn([] {}));
}

// Every watch of a signal sees each delivery; removing one watch while another remains keeps the
// handler installed (the default action, which would end this test process, never returns).
TEST(QuitSignals, EveryWatchSeesTheSignalAndOneWatchKeepsTheHandler) {
    GMainContext* during = g_main_context_new();
    std::atomic<int> in_default{0};
    int in_private = 0;
    QuitSignals lasting(g_main_context_default(), [&](int signal) {
        EXPECT_EQ(signal, SIGTERM);
        ++in_default;
    });
    {
        QuitSignals brief(during, [&](int) { ++in_private; });
        ASSERT_EQ(::raise(SIGTERM), 0);
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (in_private == 0 && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(during, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(in_private, 1);
    }
    g_main_context_unref(during);
    ASSERT_TRUE(spin_until([&] { return in_default == 1; }));

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(spin_until([&] { return in_default == 2; }));
    EXPECT_EQ(in_private, 1);
}

// GLib's messages and a handler's failure text reach the log as its own lines, stamped; GLib's
// rule for what shows holds (debug only through G_MESSAGES_DEBUG). The toolkit's level is in the
// text: the log's error level is the shell's own.
TEST(BackendLog, ToolkitMessagesAndFailureTextsAreStampedLines) {
    g_unsetenv("G_MESSAGES_DEBUG");
    log_capture::LogCapture captured;
    platform::linux_backend::route_toolkit_messages();
    g_log("Gtk", G_LOG_LEVEL_WARNING, "a toolkit warning %d", 1);
    g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "a toolkit message");
    g_log("Gtk", G_LOG_LEVEL_DEBUG, "a debug line nobody asked for");
    {
        platform::common::WorkerPool pool(1);
        ASSERT_TRUE(pool.spawn([] { throw 1; }));
        ASSERT_TRUE(
            spin_until([&] { return captured.raw().find("exception") != std::string::npos; }));
    }
    const std::vector<log_capture::LogLine> expected = {
        {"info", "[GLib] Gtk-WARNING: a toolkit warning 1"},
        {"info", "[GLib] GLib-GIO-Message: a toolkit message"},
        {"error", "a worker task ended with an exception"},
    };
    EXPECT_EQ(captured.lines(), expected);
}

}  // namespace

namespace {

TEST(MenuMnemonics, EachSiblingGetsALetterOfItsOwn) {
    using platform::linux_backend::mnemonic_letter;
    using platform::linux_backend::mnemonic_titles;
    struct Case {
        std::vector<std::string> titles;
        std::string taken;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The usual letters first: the product's menu cannot take View's V.
        {{"Varnex", "File", "Edit", "View", "Window", "Help"},
         "",
         {"V_arnex", "_File", "_Edit", "_View", "_Window", "_Help"}},
        {{"Perlnote", "File", "Edit", "View", "Window", "Help"},
         "",
         {"_Perlnote", "_File", "_Edit", "_View", "_Window", "_Help"}},
        // A later word's initial before an inner letter; letters compare without case.
        {{"Search", "Close Tab", "Close Window"}, "", {"_Search", "_Close Tab", "Close _Window"}},
        // Letters that fixed items hold are left to them.
        {{"Quit Varnex"}, "a", {"_Quit Varnex"}},
        {{"Quit Qix"}, "q", {"Q_uit Qix"}},
        // A title's own underscores stay as written; a title without a free letter gets none.
        {{"my_app"}, "", {"_my__app"}},
        {{"ab", "ab", "ab"}, "", {"_ab", "a_b", "ab"}},
        // Only ASCII letters and digits are marked, never a byte inside a UTF-8 sequence.
        {{"Ünï", "Ωμέγα", "42"}, "", {"Ü_nï", "Ωμέγα", "_42"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mnemonic_titles(c.titles, c.taken), c.expected) << c.titles.front();
    }
    EXPECT_EQ(mnemonic_letter("Close _Window"), 'w');
    EXPECT_EQ(mnemonic_letter("my__app"), 0);
    EXPECT_EQ(mnemonic_letter("_my__app"), 'm');
}

}  // namespace
