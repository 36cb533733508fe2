#pragma once
// The page bridge's command catalogue: the shell's commands and the dispatcher that hands each
// call to its body, once its arguments pass the platform's one table of argument rules
// (platform/page_calls/argument_rules.hpp), which words every refusal alike.
//
// The catalogue holds no behaviour: the rooms that own the commands supply the bodies (the close
// handshake, the update service), and the assembly puts them together, so this room depends on
// no other.
//
// The access check has already run when a call gets here (platform/acl): a command without a
// grant never reaches the dispatcher, so "not allowed: " always comes before "invalid arguments: ".

#include <functional>

#include "platform/app.hpp"
#include "platform/calls.hpp"

namespace varnex::catalogue {

// Runs with the arguments already checked against the rules, and answers the call: on the main
// thread for the commands that cannot block (the close commands, update_state, update_restart),
// on a worker for those that wait on the network or the disk (update_check, update_download).
using Body = std::function<void(platform::App, const platform::Call&)>;

// One body for each of app_record::shell_commands.
struct Bodies {
    Body close_answer;     // {close: boolean}
    Body close_texts;      // {message, close, wait: string}
    Body update_state;     // no arguments
    Body update_check;     // {byHand: boolean}
    Body update_download;  // no arguments
    Body update_restart;   // no arguments
    Body app_info;         // no arguments
};

// The platform's command handler over `bodies`: true when the command is one of the shell's, the
// call then answered as above; false for any other name, which the platform answers
// with "unknown command: ".
platform::CommandHandler dispatcher(Bodies bodies);

}  // namespace varnex::catalogue
