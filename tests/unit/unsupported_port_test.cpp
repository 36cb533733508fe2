// The starting set for a new port: an App over it builds, links, and every operation either
// names itself as not supported or gives the softest sound answer.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "app-record/record.hpp"
#include "platform/unsupported/backend.hpp"

namespace {

platform::App unsupported_app() {
    platform::AppSpec description;
    description.record = std::make_shared<const app_record::Record>(app_record::build().value());
    return platform::App(std::make_shared<platform::unsupported::UnsupportedBackend>(description));
}

template <class T>
std::string error_of(const platform::Result<T>& result) {
    return result ? "(succeeded)" : result.error().message;
}

TEST(UnsupportedPort, EachFailingOperationNamesItself) {
    auto app = unsupported_app();
    std::array<std::uint8_t, 8> bytes{};
    // What each operation names as not supported, and the operation.
    struct Case {
        std::string what;
        std::function<std::string()> error;
    };
    // clang-format off
    const Case cases[] = {
        {"the desktop",    [] { return error_of(platform::build_app({})); }},
        {"a window",       [&] { return error_of(app.create_window({.label = "main"})); }},
        {"a page command", [&] { return error_of(app.add_capability({})); }},
        {"the keychain",   [&] { return error_of(app.keychain().read("svc", "acct")); }},
        {"the keychain",   [&] { return error_of(app.keychain().store("svc", "acct", "s")); }},
        {"a cache folder", [&] { return error_of(app.cache_dir()); }},
        {"a log folder",   [&] { return error_of(app.log_dir()); }},
        {"updating",       [&] { return error_of(app.updater()); }},
        {"relaunching",    [&] { return error_of(app.relaunch("/nowhere")); }},
        {"a worker thread", [&] { return error_of(app.start_worker("worker", [] {})); }},
        {"a cryptographic random source", [&] { return error_of(app.random_bytes(bytes)); }},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(c.error(), c.what + " is not supported on this platform");
}

TEST(UnsupportedPort, SoftAnswersDropWorkAndFinishWaits) {
    auto app = unsupported_app();
    bool ran = false;
    EXPECT_FALSE(app.post([&] { ran = true; }));
    EXPECT_FALSE(app.post_after(std::chrono::milliseconds(1), [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(app.window("main"));
    EXPECT_FALSE(app.home_dir());
    EXPECT_FALSE(app.set_terminate_handler([] { return platform::TerminateReply::Now; }));

    // Whoever waits on a dialog's answer goes on: it counts as dismissed.
    int answers = 0;
    platform::DialogChoice choice = 0;
    app.show_message({}, [&](platform::DialogChoice chosen) {
        ++answers;
        choice = chosen;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(choice, std::nullopt);

    // With no loop, run() returns at once: the first status asked for, else a failure.
    EXPECT_NE(app.run({}), 0);
    app.exit(3);
    app.exit(4);
    EXPECT_EQ(app.run({}), 3);
}

TEST(UnsupportedPort, OnlyTheConstructingThreadIsTheMainThread) {
    auto app = unsupported_app();
    bool here = false, elsewhere = true;
    EXPECT_TRUE(app.on_main([&] { here = true; }));
    std::thread([&] { elsewhere = app.on_main([] {}); }).join();
    EXPECT_TRUE(here);
    EXPECT_FALSE(elsewhere);  // posted, and refused
    // A window is made on the main thread only, and the seam says so before the port is asked.
    platform::Result<platform::Window> created = platform::fail("not asked");
    std::thread([&] { created = app.create_window({.label = "main"}); }).join();
    EXPECT_EQ(error_of(created), "windows are created on the main thread");
}

}  // namespace
