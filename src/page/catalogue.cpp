#include "src/page/catalogue.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "app-record/shell_commands.hpp"
#include "platform/page_calls/argument_rules.hpp"

namespace varnex::catalogue {
namespace {

using app_record::name_of;
using app_record::ShellCommand;

// Where a body runs. One that only reads or sets a record under its mutex answers on the main
// thread at once: a hop to a worker and back would cost more than the body. One that waits on the
// network, the disk or another turn goes to a worker, so the loop never waits with it.
enum class Runs { on_main, on_worker };

struct Command {
    std::string_view name;
    Body Bodies::*body;
    Runs runs;
};

// In the order of app_record::shell_commands, one entry for each. Their arguments are the
// platform's table (platform/page_calls/argument_rules.hpp), which words every refusal alike.
constexpr std::array<Command, app_record::shell_commands.size()> commands = {{
    {name_of(ShellCommand::close_answer), &Bodies::close_answer, Runs::on_main},
    {name_of(ShellCommand::close_texts), &Bodies::close_texts, Runs::on_main},
    {name_of(ShellCommand::update_state), &Bodies::update_state, Runs::on_main},
    {name_of(ShellCommand::update_check), &Bodies::update_check, Runs::on_worker},
    {name_of(ShellCommand::update_download), &Bodies::update_download, Runs::on_worker},
    // Sets a flag and starts the close handshake, which answers later through the page.
    {name_of(ShellCommand::update_restart), &Bodies::update_restart, Runs::on_main},
    {name_of(ShellCommand::app_info), &Bodies::app_info, Runs::on_main},
}};

void run(const Command& command, const Bodies& bodies, platform::App app,
         const platform::Call& call) {
    if (auto refusal = platform::page_calls::argument_refusal(command.name, call.args())) {
        call.reject(*refusal);
        return;
    }
    (bodies.*command.body)(app, call);
}

}  // namespace

platform::CommandHandler dispatcher(Bodies bodies) {
    // Shared by every copy of the handler and every task it starts; read only.
    auto shared = std::make_shared<const Bodies>(std::move(bodies));
    return [shared](platform::App app, platform::Call call) {
        for (const auto& command : commands) {
            if (command.name != call.command()) continue;
            // A body the assembly left out: the command is not offered at all.
            if (!(*shared.*command.body)) return false;
            if (command.runs == Runs::on_main) {
                // Called on the main thread (as the platform does), the body runs before this
                // returns; from elsewhere it is posted there, and a refused post drops the call,
                // whose reply then settles it as unanswered.
                (void)app.on_main([app, call = std::move(call), &command, shared] {
                    run(command, *shared, app, call);
                });
            } else {
                app.spawn([app, call = std::move(call), &command, shared] {
                    run(command, *shared, app, call);
                });
            }
            return true;
        }
        return false;
    };
}

}  // namespace varnex::catalogue
