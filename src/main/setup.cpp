#include "src/main/setup.hpp"

#include <memory>
#include <string_view>

#include "app-record/record.hpp"
#include "platform/url/log_form.hpp"
#include "src/engine/start.hpp"
#include "src/key/key.hpp"
#include "src/log/log.hpp"
#include "src/main/main_window.hpp"
#include "src/main/quit_hook.hpp"
#include "src/main/start_failure.hpp"
#include "src/updates/updates.hpp"

namespace varnex {
namespace {

// What the rest of the setup needs once the engine has answered.
struct Pending {
    platform::App app;
    std::shared_ptr<engine::Engine> engine;
    std::string command_words;
    std::optional<std::filesystem::path> log_path;
};

// The steps after readiness; any failure ends start-up.
platform::Status open_the_window(const platform::App& app, const platform::url::Url& page) {
    if (auto opened = main_window::open(app, page); !opened) return opened;
    quit_hook::install(app);
    auto home = app.home_dir();
    if (!home) return platform::fail("the home folder is unknown");
    updates::start(app, *home / app.record().settings_path);
    return {};
}

// Main thread, once the engine's output thread has its outcome. The exit steps may have taken
// the engine out meanwhile (a quit during the wait): then it is theirs to stop and nothing more
// is started.
void on_readiness(const Pending& pending, engine::Readiness& readiness) {
    if (auto* page = std::get_if<platform::url::Url>(&readiness)) {
        {
            std::lock_guard lock(pending.engine->mutex);
            if (!pending.engine->running) return;
        }
        log::line("info", "[Start] page " + platform::url::for_log(page->href()));
        if (auto opened = open_the_window(pending.app, *page); !opened) {
            log::line("error", "Failed to setup app: " + opened.error().message);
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

}  // namespace

// Main thread only, as both hooks, app_built() and abandon().
struct Startup::State {
    std::optional<engine::PreparedCommand> command;  // until the launch consumes it
    bool packaged = false;
    std::string command_words;
    std::string first_line;
    std::optional<std::filesystem::path> log_path;
    // A log started before the application was built, until it is kept or given up.
    std::optional<log::Pending> pending_log;
    // The early step's launch, until the setup hook (or abandon) takes it.
    std::optional<platform::Result<engine::Launched, engine::StartFailure>> launched;
    bool built = false;
    bool set_up = false;

    // The log opens only in a packaged run; any failure leaves the run without a log. Before the
    // application is built the rotation waits, so a start that fails keeps the run before it.
    void start_log(const platform::Result<std::filesystem::path>& log_dir) {
        if (!packaged || !log_dir) return;
        if (built) {
            if (auto path = log::start(log_dir.value())) log_path = path.value();
            return;
        }
        auto pending = log::Pending::start(log_dir.value());
        if (!pending) return;
        log_path = pending->path();
        pending_log.emplace(std::move(pending.value()));
    }

    // The application is built: a log started before rotates now.
    void mark_built() {
        built = true;
        if (!pending_log) return;
        if (!pending_log->keep()) log_path.reset();
        pending_log.reset();
    }

    void launch(const platform::Result<std::filesystem::path>& log_dir) {
        start_log(log_dir);
        if (!first_line.empty()) log::line("info", first_line);
        if (log_path) command->env.emplace_back("VARNEX_LOG", log_path->string());
        command_words = engine::command_words(*command);
        launched = engine::launch_engine(std::move(*command));
        command.reset();
    }
};

namespace {

// Starts the engine's output thread and returns: the setup goes on from on_readiness, on the
// main thread, while the loop keeps serving quit signals. No window exists before the address
// is known. `Engine` holds the engine from here on, so the exit steps stop it whenever the run
// ends.
platform::Status set_up(platform::App app, Startup::State& state) {
    if (state.set_up) return platform::fail("the setup hook ran twice");
    state.set_up = true;
    state.mark_built();  // the setup hook runs only in a built application
    if (state.command) state.launch(app.log_dir());
    auto launched = std::move(*state.launched);
    state.launched.reset();
    if (!launched) {
        show_start_failure(app, launched.error(), state.log_path);
        return {};
    }
    auto engine = std::make_shared<engine::Engine>();
    auto input = launched->running.stdin_handle;
    engine->running.emplace(std::move(launched->running));
    app.manage(engine);

    auto pending = std::make_shared<Pending>(
        Pending{app, engine, std::move(state.command_words), state.log_path});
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

Startup::Startup(engine::PreparedCommand command, bool packaged)
    : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->packaged = packaged;
}

platform::EarlyHook Startup::early_hook() const {
    return [state = state_](const platform::EarlyStart& early) {
        if (state->command && !state->set_up) state->launch(early.log_dir);
    };
}

platform::SetupHook Startup::setup_hook() const {
    return [state = state_](platform::App app) { return set_up(std::move(app), *state); };
}

void Startup::first_line(std::string text) const { state_->first_line = std::move(text); }

void Startup::app_built() const { state_->mark_built(); }

void Startup::abandon(std::string_view message) const {
    if (state_->launched && *state_->launched) {
        auto launched = std::move(state_->launched->value());
        state_->launched.reset();
        // Its input first, and its output open until it has ended: an engine that is still
        // printing its address then ends as asked, not of a broken pipe.
        engine::stop_engine(std::move(launched.running));
        launched.output.reset();
    }
    if (!state_->pending_log) return;
    log::line("error", message);
    state_->pending_log->give_up();
    state_->pending_log.reset();
    state_->log_path.reset();
}

platform::SetupHook setup_hook(engine::PreparedCommand command, bool packaged) {
    return Startup(std::move(command), packaged).setup_hook();
}

}  // namespace varnex
