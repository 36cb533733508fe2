// The setup hook over the fake platform, with real engine processes (small sh scripts): the hook
// returns while the engine starts, and what happens next arrives as a task on the main thread,
// here the test's own thread through pump().
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "src/engine/engine.hpp"
#include "src/main/events.hpp"
#include "src/main/setup.hpp"
#include "tests/unit/fake_platform.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/varnex-setup-test.XXXXXX";
        if (::mkdtemp(pattern)) dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    varnex::engine::PreparedCommand engine(const std::string& body) const {
        auto path = dir / "engine";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return {path.string(), {"app"}, {{"SCRATCH", dir.string()}}};
    }
};

bool running_engine(const platform::App& app) {
    auto engine = app.state<varnex::engine::Engine>();
    if (!engine) return false;
    std::lock_guard lock(engine->mutex);
    return engine->running.has_value();
}

TEST(Setup, AQuitDuringTheWaitStopsTheEngineAndNoWindowFollows) {
    Scratch scratch;
    // The address comes only once the engine's input has ended: after the exit steps took it.
    auto command =
        scratch.engine("cat >/dev/null; echo http://127.0.0.1:8123/; touch \"$SCRATCH/stopped\"");
    auto [backend, app] = fake::make_app();
    auto hook = varnex::setup_hook(command);
    ASSERT_TRUE(hook(app).ok());
    // The hook has returned with the engine recorded and nothing on screen.
    EXPECT_TRUE(running_engine(app));
    EXPECT_TRUE(backend->created_windows().empty());

    varnex::on_run_event(app, platform::RunEvent::Exit);
    EXPECT_TRUE(fs::exists(scratch.dir / "stopped"));
    EXPECT_FALSE(running_engine(app));
    // The address the engine printed on its way out reaches the main thread, too late to count.
    // Captured by name: clang 14, which clang-tidy is, cannot capture a structured binding.
    ASSERT_TRUE(fake::eventually([&backend = backend] { return backend->pump() > 0; }));
    EXPECT_TRUE(backend->created_windows().empty());
    EXPECT_TRUE(backend->shown_dialogs().empty());
}

TEST(Setup, AFailedStartShowsTheDialogLogsTheDetailsAndAnyQuitEndsWithStatusOne) {
    Scratch scratch;
    auto command = scratch.engine("echo not an address; exec cat >/dev/null");
    auto [backend, app] = fake::make_app();
    log_capture::LogCapture capture;
    ASSERT_TRUE(varnex::setup_hook(command)(app).ok());
    ASSERT_TRUE(fake::eventually([&backend = backend] { return backend->pump() > 0; }));

    auto dialogs = backend->shown_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.message,
              "Varnex could not start.\n\nIts engine stopped before it was ready.");
    EXPECT_FALSE(running_engine(app));  // stopped before the dialog
    const std::vector<log_capture::LogLine> expected = {
        {"error", "[Window] start failed: Its engine stopped before it was ready."},
        {"error", "[Window] engine " + command.program +
                      ": it printed \"not an address\", which is neither an address nor "
                      "\"key?\"; it exited with status 0"},
    };
    EXPECT_EQ(capture.lines(), expected);

    // A quit asked for by the system while the dialog is up: the run still failed.
    EXPECT_EQ(backend->ask_terminate(), platform::TerminateReply::Now);
    EXPECT_EQ(backend->exit_status(), 1);
}

}  // namespace
