#include "src/page/bridge.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app-record/shell_commands.hpp"

namespace varnex::bridge {
namespace {

using app_record::name_of;
using app_record::ShellCommand;
using platform::Json;

enum class Type { Boolean, String };

struct Argument {
    const char* key;
    Type type;
};

// The error text for the first argument that is missing or of the wrong type, if any.
std::optional<std::string> argument_error(std::string_view command, const Json& args,
                                          const std::vector<Argument>& wanted) {
    if (wanted.empty()) return std::nullopt;
    if (!args.is_object())
        return "invalid arguments: command " + std::string(command) + " takes an object";
    for (const auto& argument : wanted) {
        auto it = args.find(argument.key);
        if (it == args.end())
            return "invalid arguments: command " + std::string(command) + " missing required key " +
                   argument.key;
        bool right = argument.type == Type::Boolean ? it->is_boolean() : it->is_string();
        if (!right)
            return "invalid arguments: command " + std::string(command) + ": key " + argument.key +
                   (argument.type == Type::Boolean ? " must be a boolean" : " must be a string");
    }
    return std::nullopt;
}

struct Command {
    std::string_view name;
    std::vector<Argument> arguments;
    Body Bodies::*body;
};

// In the order of app_record::shell_commands, one entry for each.
const std::array<Command, app_record::shell_commands.size()>& commands() {
    static const std::array<Command, app_record::shell_commands.size()> table = {{
        {name_of(ShellCommand::close_answer), {{"close", Type::Boolean}}, &Bodies::close_answer},
        {name_of(ShellCommand::close_texts),
         {{"message", Type::String}, {"close", Type::String}, {"wait", Type::String}},
         &Bodies::close_texts},
        {name_of(ShellCommand::update_state), {}, &Bodies::update_state},
        {name_of(ShellCommand::update_check), {{"byHand", Type::Boolean}}, &Bodies::update_check},
        {name_of(ShellCommand::update_download), {}, &Bodies::update_download},
        {name_of(ShellCommand::update_restart), {}, &Bodies::update_restart},
    }};
    return table;
}

}  // namespace

platform::CommandHandler dispatcher(Bodies bodies) {
    // Shared by every copy of the handler and every task it starts; read only.
    auto shared = std::make_shared<const Bodies>(std::move(bodies));
    return [shared](platform::App app, platform::Call call) {
        for (const auto& command : commands()) {
            if (command.name != call.command()) continue;
            // A body the assembly left out: the command is not offered at all.
            if (!(*shared.*command.body)) return false;
            app.spawn([app, call = std::move(call), &command, shared] {
                if (auto error = argument_error(command.name, call.args(), command.arguments)) {
                    call.reject(*error);
                    return;
                }
                (*shared.*command.body)(app, call);
            });
            return true;
        }
        return false;
    };
}

}  // namespace varnex::bridge
