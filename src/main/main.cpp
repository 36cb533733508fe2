// The program's entry: build the application record, prepare the engine command, register the
// facilities, records and handlers, build the application and hand the main thread to its loop.
// The engine is launched as soon as this copy is known to be the one that runs (setup.hpp).
#include <cstdio>
#include <memory>
#include <optional>

#include "app-record/record.hpp"
#include "platform/app.hpp"
#include "platform/common/inherited_environment.hpp"
#include "platform/processes.hpp"
#include "src/engine/command.hpp"
#include "src/engine/engine.hpp"
#include "src/main/close.hpp"
#include "src/main/events.hpp"
#include "src/main/menu.hpp"
#include "src/main/not_responding.hpp"
#include "src/main/page_commands.hpp"
#include "src/main/setup.hpp"
#include "src/updates/updates.hpp"

namespace {

using RecordResult = platform::Result<app_record::Record>;

// The record is built on a short-lived thread with an 8 MiB stack, and waited for.
std::optional<RecordResult> build_record_on_big_stack() {
    std::optional<RecordResult> result;
    if (!platform::processes::run_on_own_stack(8u << 20, [&] { result = app_record::build(); }))
        return std::nullopt;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnex;
    // The engine, and the copy a relaunch after an update starts, inherit the environment the
    // shell started with: the desktop backend sets variables of its own (the web view's
    // renderer) that must not reach them.
    auto environment = engine::environment_snapshot();
    auto record = build_record_on_big_stack();
    if (!record) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 101;
    }
    if (!*record) {
        std::fprintf(stderr, "could not build the application record: %s\n",
                     record->error().message.c_str());
        return 101;
    }

    auto executable = platform::processes::running_executable();
    auto choice = engine::prepare_command(executable, engine::process_environment(),
                                          engine::shell_arguments(argc, argv));
    if (!choice) {
        std::fprintf(stderr, "%s\n", choice.error().message.c_str());
        return 101;
    }

    choice->command.inherited = environment;

    platform::AppSpec description;
    description.record = std::make_shared<const app_record::Record>(std::move(record->value()));
    const bool packaged = executable && engine::bundled_engine(*executable).has_value();
    // Packaged runs only: a second copy hands over to the first and ends, before any engine.
    if (packaged) description.single_instance = on_second_launch;
    // Development runs: the web inspector and the reload keys for the engine's author.
    description.developer_tools = !packaged;
    description.window_state = true;
    description.launch_environment =
        platform::inherited_environment(std::move(environment), packaged);

    description.records->manage(std::make_shared<CloseState>());
    description.records->manage(std::make_shared<CloseWords>());
    description.records->manage(std::make_shared<updates::UpdateState>());

    description.commands = bridge::dispatcher(page_command_bodies());
    description.window_events = on_window_event;
    description.menu = build_menu;
    description.menu_events = menu_event;
    Startup startup(std::move(choice->command));
    description.early = startup.early_hook();
    description.setup = startup.setup_hook();

    auto app = platform::build_app(std::move(description));
    if (!app) {
        std::fprintf(stderr, "could not build the app: %s\n", app.error().message.c_str());
        startup.abandon();
        return 101;
    }
    return app->run(on_run_event);
}
