#pragma once
// Routes one page call, the same for every backend: a message that was not a call, then unknown
// names, then the access check, then the arguments: the page's own refusal of arguments it could
// not write, their parse (within the bridge's size and depth limits; large ones on the host's own
// thread for such work) and their rules (argument_rules.hpp), then the platform's own commands or
// the shell's dispatcher. The refusal comes before any look at the arguments. Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/acl/acl.hpp"
#include "platform/calls.hpp"

namespace platform::page_calls {

// Text kept in the buffer it arrived in (the transport's own), so a call of some megabytes is
// never copied on its way to the parse.
struct HeldText {
    std::shared_ptr<const void> owner;
    std::string_view view;

    static HeldText copy_of(std::string text) {
        auto held = std::make_shared<const std::string>(std::move(text));
        return {held, *held};
    }
};

// One call as it arrived, with the caller described from what the web view knows. The arguments
// are still text: they are parsed only once the caller has passed the access check.
struct IncomingCall {
    acl::Caller caller;
    std::string command;
    HeldText text;            // the call's whole text, as it arrived
    std::size_t args_at = 0;  // where page_wire::CallText::rest begins in it
    std::shared_ptr<CallReply> reply;
    std::string malformed;  // non-empty: the refusal for a message that was not a call
    // Arguments the page could not write, and its reason: refused once the caller has passed.
    std::optional<std::string> unsendable;

    std::string_view args_text() const { return text.view.substr(args_at); }
};

// What the routing needs from the backend that received the call.
class CallHost {
public:
    virtual ~CallHost() = default;
    virtual const acl::Registry& registry() = 0;
    // The shell's dispatcher; false when the command is not one of its own.
    virtual bool dispatch(platform::Call call) = 0;
    // One of the platform's own commands, for the caller's window `window` (its label).
    virtual void run_platform_command(const std::string& window, const std::string& command,
                                      const Json& args, std::shared_ptr<CallReply> reply) = 0;
    // Runs `work` on a thread of its own for the page calls' slow chores (never the command
    // workers, so a close_answer waits behind no parse), then `done`, if any, on the main thread.
    // `done` is dropped when the host has gone meanwhile.
    virtual void aside(std::function<void()> work, std::function<void()> done) = 0;
};

void route_call(CallHost& host, IncomingCall call);

// The platform's own commands ("window.", "dialog.", "clipboard."): true when `command` is one.
bool is_platform_command(const std::string& command);

}  // namespace platform::page_calls
