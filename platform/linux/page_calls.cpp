#include "platform/linux/page_calls.hpp"

namespace platform::linux_backend {

void route_call(PageCallHost& host, IncomingCall call) {
    if (!call.malformed.empty()) {
        call.reply->reject(call.malformed);
        return;
    }
    const acl::Registry& registry = host.registry();
    if (!registry.knows(call.command)) {
        call.reply->reject("unknown command: " + call.command);
        return;
    }
    if (!registry.allows(call.caller, call.command)) {
        call.reply->reject("not allowed: " + call.command);
        return;
    }
    if (is_platform_command(call.command)) {
        run_platform_command(host.gtk_window(call.caller.window), call.command, call.args,
                             std::move(call.reply));
        return;
    }
    auto reply = call.reply;
    std::string command = call.command;
    if (!host.dispatch(platform::Call(std::move(call.command), std::move(call.args),
                                      std::move(call.reply))))
        reply->reject("unknown command: " + command);
}

}  // namespace platform::linux_backend
