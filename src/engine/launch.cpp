// The launch: the engine with its pipes, in its own process group, with the environment the
// shell started with plus the engine's variables. The one exception: what was consumed at this
// launch or would open the shell up (the start-up notification, and in packaged runs the remote
// inspector's variables) is left out (platform/common/inherited_environment.hpp).
#include <set>

#include "platform/common/inherited_environment.hpp"

#include "src/engine/start.hpp"

namespace varnex::engine {

namespace {

// The inherited environment with the command's variables added (replacing same-named ones).
std::vector<std::string> child_environment(const PreparedCommand& command) {
    std::vector<std::string> base = platform::inherited_environment(
        command.inherited ? *command.inherited : environment_snapshot(), command.packaged);
    std::set<std::string, std::less<>> added;
    for (auto& [name, value] : command.env) added.insert(name);
    std::vector<std::string> out;
    for (auto& entry : base) {
        std::string_view text(entry);
        auto name = text.substr(0, text.find('='));
        if (!added.count(name)) out.push_back(std::move(entry));
    }
    // Later entries of the same name win, as in the inherited environment's own order.
    std::vector<std::pair<std::string, std::string>> last;
    for (auto& [name, value] : command.env) {
        bool seen = false;
        for (auto& kept : last)
            if (kept.first == name) kept.second = value, seen = true;
        if (!seen) last.emplace_back(name, value);
    }
    for (auto& [name, value] : last) out.push_back(name + "=" + value);
    return out;
}

StartFailure not_started(const PreparedCommand& command, const platform::Error& error) {
    std::string message = std::string(not_started_text) + error.message;
    return {message, "engine " + command_words(command) + ": " + message};
}

}  // namespace

std::vector<std::string> environment_snapshot() { return platform::processes::environment(); }

void ignore_sigpipe() { platform::processes::ignore_broken_pipes(); }

platform::Result<Launched, StartFailure> launch_engine(PreparedCommand command) {
    ignore_sigpipe();
    // Standard error is inherited: in a packaged run it is the log file already.
    platform::processes::Command spawn{command.program, command.args, child_environment(command),
                                       std::nullopt, std::nullopt};
    auto child = platform::processes::spawn(spawn);
    if (!child) return not_started(command, child.error());
    return Launched{
        Running(child->pid, std::make_shared<StdinHandle>(std::move(child->input)), child->pipes),
        std::make_unique<OutputReader>(std::move(child->output))};
}

}  // namespace varnex::engine
