// The program's entry: build the application record, prepare the engine command, register the
// facilities, records and handlers, build the application and hand the main thread to its loop.
// The engine is launched as soon as this copy is known to be the one that runs (setup.hpp).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app-record/record.hpp"
#include "platform/app.hpp"
#include "platform/build_stamp.hpp"
#include "platform/common/inherited_environment.hpp"
#include "platform/processes.hpp"
#include "src/engine/command.hpp"
#include "src/engine/engine.hpp"
#include "src/log/log.hpp"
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

// Start-up ends before the loop: the line (stamped, on the standard error the program started
// with) and the status.
int stop_starting(std::string_view message) {
    platform::log_line::line("error", message);
    platform::log_line::flush();
    return 101;
}

// Only the exact first argument is the shell's own: everything else goes to the engine.
std::optional<int> answer_own_option(const app_record::Record& record, int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    std::string_view first = argv[1];
    if (first == "--version") {
        std::printf("%s %s\n", record.product_name.c_str(), record.version.c_str());
        return 0;
    }
    if (first == "--help") {
        std::printf(
            "usage: %s [--version | --help | ARGUMENTS...]\n"
            "Starts %s and its engine; the ARGUMENTS are handed to the engine after \"app\".\n"
            "  --version  print the name and version, then exit\n"
            "  --help     print this text, then exit\n"
            "Either is taken only as the first argument, alone in its place; anywhere else it\n"
            "goes to the engine. A development run starts VARNEX_ENGINE, or else VARNEX_NODE\n"
            "(default node) with the script VARNEX_CLI.\n",
            argv[0], record.product_name.c_str());
        return 0;
    }
    return std::nullopt;
}

// What a log begins with, to tell one run from another: the build (the commit from the stamp
// every build writes into the program), the engine and the kind of run.
std::string start_line(const app_record::Record& record, const std::string& engine, bool packaged) {
    std::string_view stamp = platform::build_stamp();
    std::string_view commit = "unknown";
    if (auto at = stamp.find("commit="); at != std::string_view::npos) {
        commit = stamp.substr(at + 7);
        commit = commit.substr(0, commit.find(' '));
    }
    return "[Start] " + record.product_name + " " + record.version + " (commit " +
           std::string(commit) + "), engine " + engine + ", " +
           (packaged ? "packaged" : "development") + " run";
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): errors are values; what could throw ends the run
int main(int argc, char** argv) {
    using namespace varnex;
    // The engine, and the copy a relaunch after an update starts, inherit the environment the
    // shell started with: the desktop backend sets variables of its own (the web view's
    // renderer) that must not reach them.
    auto environment = engine::environment_snapshot();
    auto record = build_record_on_big_stack();
    if (!record) return stop_starting("unable to create thread with 8MiB stack");
    if (!*record)
        return stop_starting("could not build the application record: " + record->error().message);
    if (auto answered = answer_own_option(record->value(), argc, argv)) return *answered;

    // The run's mode, decided here once and passed on: the single-instance guard, the log and
    // the developer tools follow it. The update service's bundle test (a replaceable
    // Contents/MacOS) is another question, asked of the running copy whatever the mode.
    auto choice =
        engine::prepare_command(platform::processes::running_executable(),
                                engine::process_environment(), engine::shell_arguments(argc, argv));
    if (!choice) return stop_starting(choice.error().message);
    const bool packaged = choice->packaged;

    choice->command.inherited = environment;

    platform::AppSpec description;
    description.record = std::make_shared<const app_record::Record>(std::move(record->value()));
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

    description.commands = catalogue::dispatcher(page_command_bodies());
    description.window_events = on_window_event;
    description.menu = build_menu;
    description.menu_events = menu_event;
    auto first_line = start_line(*description.record, choice->command.program, packaged);
    Startup startup(std::move(choice->command), packaged);
    startup.first_line(std::move(first_line));
    description.early = startup.early_hook();
    description.setup = startup.setup_hook();

    auto app = platform::build_app(std::move(description));
    if (!app) {
        std::string message = "could not build the app: " + app.error().message;
        startup.abandon(message);
        return stop_starting(message);
    }
    startup.app_built();
    int status = app->run(on_run_event);
    log::flush();
    return status;
}
