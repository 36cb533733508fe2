#include "src/page/bridge.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "app-record/shell_commands.hpp"
#include "platform/bridge/argument_rules.hpp"

namespace varnex::bridge {
namespace {

using app_record::name_of;
using app_record::ShellCommand;

struct Command {
    std::string_view name;
    Body Bodies::*body;
};

// In the order of app_record::shell_commands, one entry for each. Their arguments are the
// platform's table (platform/bridge/argument_rules.hpp), which words every refusal alike.
constexpr std::array<Command, app_record::shell_commands.size()> commands = {{
    {name_of(ShellCommand::close_answer), &Bodies::close_answer},
    {name_of(ShellCommand::close_texts), &Bodies::close_texts},
    {name_of(ShellCommand::update_state), &Bodies::update_state},
    {name_of(ShellCommand::update_check), &Bodies::update_check},
    {name_of(ShellCommand::update_download), &Bodies::update_download},
    {name_of(ShellCommand::update_restart), &Bodies::update_restart},
    {name_of(ShellCommand::app_info), &Bodies::app_info},
}};

}  // namespace

platform::CommandHandler dispatcher(Bodies bodies) {
    // Shared by every copy of the handler and every task it starts; read only.
    auto shared = std::make_shared<const Bodies>(std::move(bodies));
    return [shared](platform::App app, platform::Call call) {
        for (const auto& command : commands) {
            if (command.name != call.command()) continue;
            // A body the assembly left out: the command is not offered at all.
            if (!(*shared.*command.body)) return false;
            app.spawn([app, call = std::move(call), &command, shared] {
                if (auto refusal = platform::bridge::argument_refusal(command.name, call.args())) {
                    call.reject(*refusal);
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
