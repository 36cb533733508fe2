#pragma once
// The GTK side of the page calls. The routing is shared by every backend
// (platform/page_calls/call_routing.hpp); what is left here is the platform's own commands, which
// act on the caller's GTK window.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/linux/desktop/page_transport.hpp"
#include "platform/page_calls/call_routing.hpp"

namespace platform::linux_backend {

using page_calls::route_call;

// The backend as the routing sees it, with the caller's window found by its label.
class PageCallHost : public page_calls::CallHost {
public:
    virtual GtkWindow* gtk_window(const std::string& label) = 0;
    void run_platform_command(const std::string& window, const std::string& command,
                              const Json& args, std::shared_ptr<CallReply> reply) final;
};

void run_platform_command(GtkWindow* window, const std::string& command, const Json& args,
                          std::shared_ptr<CallReply> reply);

}  // namespace platform::linux_backend
