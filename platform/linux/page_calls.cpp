/*
 * Resolves a window label to its GtkWindow and forwards the command, handing the reply on to the
 * free function.
 */
#include "platform/linux/page_calls.hpp"

#include <utility>

namespace platform::linux_backend {

void PageCallHost::run_platform_command(const std::string& window, const std::string& command,
                                        const Json& args, std::shared_ptr<CallReply> reply) {
    linux_backend::run_platform_command(gtk_window(window), command, args, std::move(reply));
}

}  // namespace platform::linux_backend
