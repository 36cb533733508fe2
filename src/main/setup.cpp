#include "src/main/setup.hpp"

#include <memory>

#include "src/key/key.hpp"
#include "src/log/log.hpp"
#include "src/main/main_window.hpp"
#include "src/main/start_failure.hpp"
#include "src/terminate/quit_hook.hpp"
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
    auto home = app.home_dir();
    if (!home) return std::nullopt;
    auto path = log::start(log::folder(*home));
    if (!path) return std::nullopt;
    return path.value();
}

platform::Status set_up(platform::App app, engine::PreparedCommand command) {
    auto log_path = start_log(app);
    if (log_path) command.env.emplace_back("VARNEX_LOG", log_path->string());

    auto started = engine::start_engine(
        std::move(command), [app](std::string_view line) { return key::answer(app, line); });
    if (!started) {
        show_start_failure(app, started.error().message, log_path);
        return {};
    }
    auto engine = std::make_shared<engine::Engine>();
    engine->running.emplace(std::move(started->running));
    app.manage(engine);

    if (auto opened = main_window::open(app, started->page); !opened) return opened;

    terminate::install(app);
    auto home = app.home_dir();
    if (!home) return platform::fail("the home folder is unknown");
    updates::start(app, *home / ".varnex" / "settings.json");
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
