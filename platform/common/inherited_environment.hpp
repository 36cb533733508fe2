#pragma once
// What the shell's children inherit of its environment (the engine, and the copy a relaunch
// after an update starts): the environment the shell started with, less what was meant for this
// process alone or would open it up.
//
// - The start-up notification (DESKTOP_STARTUP_ID on X11, XDG_ACTIVATION_TOKEN on Wayland) was
//   given to this launch and GTK has consumed it; a child that used it again would complete or
//   steal another launch's notification. A relaunch gets a fresh one from its launcher, if any.
// - WEBKIT_INSPECTOR_* make WebKit serve a remote inspector on a port anyone on the machine can
//   reach, with the page's bridge in reach of the client. Packaged runs never offer it: the
//   backend removes them from its own environment before WebKit starts, and no child gets them.
//   Development runs keep them, for the engine's author.
//
// Header-only: the engine host in the core and the updater's opener both apply it.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline bool start_notification_variable(std::string_view name) {
    return name == "DESKTOP_STARTUP_ID" || name == "XDG_ACTIVATION_TOKEN";
}

inline bool remote_inspection_variable(std::string_view name) {
    return name.substr(0, 17) == "WEBKIT_INSPECTOR_";
}

// `environment` ("NAME=value" entries) as a child inherits it, in its order.
inline std::vector<std::string> inherited_environment(std::vector<std::string> environment,
                                                      bool packaged) {
    std::vector<std::string> out;
    out.reserve(environment.size());
    for (auto& entry : environment) {
        std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        if (start_notification_variable(name)) continue;
        if (packaged && remote_inspection_variable(name)) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace platform
