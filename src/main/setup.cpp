#include "src/main/setup.hpp"

#include <cstdio>
#include <memory>

#include "src/key/key.hpp"
#include "src/log/log.hpp"
#include "src/main/engine_start.hpp"
#include "src/main/main_window.hpp"
#include "src/main/quit_hook.hpp"
#include "src/main/start_failure.hpp"
#include "src/updates/updates.hpp"

namespace varnex {
namespace {

bool packaged_run(const platform::App& app) {
    auto executable = app.executable_path();
    return executable && engine::bundled_engine(*executable);
}

// The log opens only in a packaged run; any failure leaves the run without a log.
std::optional<std::filesystem::path> start_log(const platform::App& app) {
    if (!packaged_run(app)) return std::nullopt;
    auto folder = app.log_dir();
    if (!folder) return std::nullopt;
    auto path = log::start(folder.value());
    if (!path) return std::nullopt;
    return path.value();
}

// What the rest of the setup needs once the engine has answered.
struct Pending {
    platform::App app;
    std::shared_ptr<engine::Engine> engine;
    std::string command_words;
    std::optional<std::filesystem::path> log_path;
};

// The steps after readiness; any failure ends start-up.
platform::Status open_the_window(const platform::App& app, const url::Url& page) {
    if (auto opened = main_window::open(app, page); !opened) return opened;
    terminate::install(app);
    auto home = app.home_dir();
    if (!home) return platform::fail("the home folder is unknown");
    updates::start(app, *home / ".varnex" / "settings.json");
    return {};
}

// Main thread, once the engine's output thread has its outcome. The exit steps may have taken
// the engine out meanwhile (a quit during the wait): then it is theirs to stop and nothing more
// is started.
void on_readiness(const Pending& pending, engine::Readiness& readiness) {
    if (auto* page = std::get_if<url::Url>(&readiness)) {
        {
            std::lock_guard lock(pending.engine->mutex);
            if (!pending.engine->running) return;
        }
        if (auto opened = open_the_window(pending.app, *page); !opened) {
            std::fprintf(stderr, "Failed to setup app: %s\n", opened.error().message.c_str());
            pending.app.exit(1);
        }
        return;
    }
    std::optional<engine::Running> running;
    {
        std::lock_guard lock(pending.engine->mutex);
        running.swap(pending.engine->running);
    }
    if (!running) return;
    auto stop = engine::stop_engine_reporting(std::move(*running));
    engine::StartFailure failure{
        std::string(engine::not_ready_text),
        engine::describe_not_ready(pending.command_words, std::get<engine::NotReady>(readiness),
                                   stop)};
    show_start_failure(pending.app, failure, pending.log_path);
}

// Launches the engine and returns: its output thread waits for the address, and the setup goes
// on from on_readiness, on the main thread, while the loop keeps serving quit signals. No window
// exists before the address is known. `Engine` holds the engine from its launch on, so the exit
// steps stop it whenever the run ends.
platform::Status set_up(platform::App app, engine::PreparedCommand command) {
    auto log_path = start_log(app);
    if (log_path) command.env.emplace_back("VARNEX_LOG", log_path->string());

    std::string words = engine::command_words(command);
    auto launched = engine::launch_engine(std::move(command));
    if (!launched) {
        show_start_failure(app, launched.error(), log_path);
        return {};
    }
    auto engine = std::make_shared<engine::Engine>();
    auto input = launched->running.stdin_handle;
    engine->running.emplace(std::move(launched->running));
    app.manage(engine);

    auto pending = std::make_shared<Pending>(Pending{app, engine, std::move(words), log_path});
    engine::watch_engine(
        std::move(launched->output), std::move(input),
        [app](std::string_view line) { return key::answer(app, line); }, engine::Bounds{},
        [pending](engine::Readiness readiness) {
            auto outcome = std::make_shared<engine::Readiness>(std::move(readiness));
            // Refused once the loop has ended: the exit steps stop the engine then.
            pending->app.post([pending, outcome] { on_readiness(*pending, *outcome); });
        });
    return {};
}

}  // namespace

platform::SetupHook setup_hook(engine::PreparedCommand command) {
    // The hook runs once; the command moves into the launch.
    auto held = std::make_shared<std::optional<engine::PreparedCommand>>(std::move(command));
    return [held](platform::App app) -> platform::Status {
        if (!*held) return platform::fail("the setup hook ran twice");
        engine::PreparedCommand command = std::move(**held);
        held->reset();
        return set_up(std::move(app), std::move(command));
    };
}

}  // namespace varnex
