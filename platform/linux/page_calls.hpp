#pragma once
// Routes one page call: unknown names, then the access check, then the arguments' parse (within
// the bridge's size and depth limits; large ones on the host's own thread for such work), then
// the platform's own commands or the shell's dispatcher. The refusal comes before any look at the
// arguments. Main thread.

#include <gtk/gtk.h>

#include <functional>

#include "platform/linux/bridge_transport.hpp"

namespace platform::linux_backend {

class PageCallHost {
public:
    virtual ~PageCallHost() = default;
    virtual const acl::Registry& registry() = 0;
    // The shell's dispatcher; false when the command is not one of its own.
    virtual bool dispatch(platform::Call call) = 0;
    virtual GtkWindow* gtk_window(const std::string& label) = 0;
    // Runs `work` on a thread of its own for the page calls' slow chores (never the command
    // workers, so a close_answer waits behind no parse), then `done`, if any, on the main thread.
    // `done` is dropped when the host has gone meanwhile.
    virtual void aside(std::function<void()> work, std::function<void()> done) = 0;
};

void route_call(PageCallHost& host, IncomingCall call);

// The platform's own commands ("window.", "dialog.", "clipboard."): true when `command` is one.
bool is_platform_command(const std::string& command);
void run_platform_command(GtkWindow* window, const std::string& command, const Json& args,
                          std::shared_ptr<CallReply> reply);

}  // namespace platform::linux_backend
