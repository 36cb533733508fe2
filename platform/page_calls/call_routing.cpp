#include "platform/page_calls/call_routing.hpp"

#include <optional>
#include <utility>

#include "platform/page_calls/argument_rules.hpp"
#include "platform/page_wire/page_wire.hpp"

namespace platform::page_calls {
namespace {

// The call once its arguments are read. Main thread.
void carry_out(CallHost& host, IncomingCall call, Result<Json> args, bool large) {
    if (!args) {
        call.reply->reject(args.error().message);
        return;
    }
    if (is_platform_command(call.command)) {
        // The shell's commands are checked by their dispatcher, on its workers.
        if (auto refusal = argument_refusal(call.command, *args)) {
            call.reply->reject(std::move(*refusal));
        } else {
            host.run_platform_command(call.caller.window, call.command, *args,
                                      std::move(call.reply));
        }
        // Freeing a large value takes as long as building it: not on the main thread.
        if (large) host.aside([dropped = std::move(*args)] {}, nullptr);
        return;
    }
    auto reply = call.reply;
    std::string command = call.command;
    if (!host.dispatch(
            platform::Call(std::move(call.command), std::move(*args), std::move(call.reply))))
        reply->reject("unknown command: " + command);
}

// Off the main thread, a large call keeps only what its command reads, so that what reaches the
// main thread is freed there at once: a refused call is answered here, a command that reads
// nothing gets null, and keys outside its rules go. Commands without rules keep all.
bool keep_what_is_read(const IncomingCall& call, Result<Json>& args) {
    if (!args) return true;
    const CommandArguments* entry = arguments_of(call.command);
    if (!entry) return true;
    if (auto refusal = argument_refusal(call.command, *args)) {
        call.reply->reject(std::move(*refusal));
        return false;
    }
    if (entry->shape == Shape::anything) {
        *args = nullptr;
        return true;
    }
    Json kept = Json::object();
    for (std::size_t i = 0; i < entry->count; ++i) {
        auto it = args->find(entry->keys[i].key);
        if (it != args->end()) kept[std::string(entry->keys[i].key)] = std::move(*it);
    }
    *args = std::move(kept);
    return true;
}

}  // namespace

void route_call(CallHost& host, IncomingCall call) {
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
    if (call.unsendable) {
        call.reply->reject("invalid arguments: " + *call.unsendable);
        return;
    }
    if (call.args_text().size() <= page_wire::large_call_bytes) {
        auto args = page_wire::parse_arguments(call.args_text());
        call.text = {};
        carry_out(host, std::move(call), std::move(args), false);
        return;
    }
    // Some megabytes of arguments take a good part of a second to parse: never on the main thread.
    struct Parse {
        IncomingCall call;
        std::optional<Result<Json>> args;
        bool go_on = true;
    };
    auto parse = std::make_shared<Parse>(Parse{std::move(call), std::nullopt});
    host.aside(
        [parse] {
            parse->args = page_wire::parse_arguments(parse->call.args_text());
            parse->call.text = {};
            parse->go_on = keep_what_is_read(parse->call, *parse->args);
            if (!parse->go_on) parse->args.reset();
        },
        [&host, parse] {
            if (parse->go_on)
                carry_out(host, std::move(parse->call), std::move(*parse->args), true);
        });
}

bool is_platform_command(const std::string& command) {
    return command.rfind("window.", 0) == 0 || command.rfind("dialog.", 0) == 0 ||
           command.rfind("clipboard.", 0) == 0;
}

}  // namespace platform::page_calls
