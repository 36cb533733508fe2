#include "src/page/bridge.hpp"

#include <array>
#include <vector>
#include <string_view>

#include "app-record/shell_commands.hpp"
#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/updates/updates.hpp"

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

using Body = void (*)(platform::App, const platform::Call&);

struct Command {
    std::string_view name;
    std::vector<Argument> arguments;
    Body body;
};

// In the order of app_record::shell_commands, one entry for each.
const std::array<Command, app_record::shell_commands.size()>& commands() {
    static const std::array<Command, app_record::shell_commands.size()> table = {{
        {name_of(ShellCommand::close_answer), {{"close", Type::Boolean}},
         [](platform::App app, const platform::Call& call) {
             answered(app, call.args()["close"].get<bool>());
             call.resolve(nullptr);
         }},
        {name_of(ShellCommand::close_texts),
         {{"message", Type::String}, {"close", Type::String}, {"wait", Type::String}},
         [](platform::App app, const platform::Call& call) {
             const auto& args = call.args();
             store_close_texts(app, CloseTexts{args["message"].get<std::string>(),
                                               args["close"].get<std::string>(),
                                               args["wait"].get<std::string>()});
             call.resolve(nullptr);
         }},
        {name_of(ShellCommand::update_state), {},
         [](platform::App app, const platform::Call& call) { call.resolve(updates::update_state(app)); }},
        {name_of(ShellCommand::update_check), {{"byHand", Type::Boolean}},
         [](platform::App app, const platform::Call& call) {
             updates::update_check(app, call.args()["byHand"].get<bool>());
             call.resolve(nullptr);
         }},
        {name_of(ShellCommand::update_download), {},
         [](platform::App app, const platform::Call& call) {
             auto status = updates::update_download(app);
             if (status) call.resolve(nullptr);
             else call.reject(status.error().message);
         }},
        {name_of(ShellCommand::update_restart), {},
         [](platform::App app, const platform::Call& call) {
             updates::update_restart_flag(app);
             call.resolve(nullptr);  // at once: the handshake answers later, if at all
             request_close(app);
         }},
    }};
    return table;
}

}  // namespace

bool dispatch(platform::App app, platform::Call call) {
    for (const auto& command : commands()) {
        if (command.name != call.command()) continue;
        app.spawn([app, call = std::move(call), &command] {
            if (auto error = argument_error(command.name, call.args(), command.arguments)) {
                call.reject(*error);
                return;
            }
            command.body(app, call);
        });
        return true;
    }
    return false;
}

}  // namespace varnex::bridge
