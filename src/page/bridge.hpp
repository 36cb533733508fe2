#pragma once
// The page bridge's command catalogue: the shell's six commands, their argument keys and types,
// and the dispatcher that hands each call to its handler on the worker pool.
//
// The access check has already run when a call gets here (platform/acl): a command without a
// grant never reaches the dispatcher, so "not allowed: " always comes before "invalid arguments: ".

#include "platform/platform.hpp"

namespace varnex::bridge {

// True when the command is one of the six; the call is then answered from a worker thread.
// False for any other name, which the platform answers with "unknown command: ".
bool dispatch(platform::App app, platform::Call call);

}  // namespace varnex::bridge
