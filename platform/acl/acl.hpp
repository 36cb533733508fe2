#pragma once
// Who may call which page command. Capabilities grant permissions to one window label and one
// remote scope (an origin); a call is allowed only when it comes from the top-level document of
// a window that a capability names, whose current origin equals that capability's scope, and a
// matching capability grants the command's allowing permission without any of them granting its
// denying one. What the page claims about itself plays no part: the caller is described by the
// backend from what the web view knows.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::acl {

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;        // window labels
    std::vector<std::string> remote_scopes;  // serialised origins
    std::vector<std::string> permissions;    // in order
};

// One permission of a manifest: its identifier and the commands it allows or denies.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// The caller as the shell knows it, never as the message says.
struct Caller {
    std::string window;  // label of the window whose web view sent the call
    std::string origin;  // the web view's current origin, serialised
    bool top_frame = false;
};

// Platform commands are named "<plugin>.<operation>"; their permissions are
// "<plugin>:allow-<operation with hyphens>". The shell's own commands have no plugin part and
// their permissions are "allow-<command with hyphens>".
std::string allowing_permission(std::string_view command);
std::string denying_permission(std::string_view command);

// The permission names the platform's own commands use.
const std::vector<Permission>& platform_permissions();

class Registry {
public:
    // `manifest` holds the application's own permissions; the platform's are always known.
    explicit Registry(std::vector<Permission> manifest);

    // Refuses a capability that names an unknown permission, no window or no scope.
    platform::Status add(Capability capability);

    bool allows(const Caller& caller, std::string_view command) const;

    // True when some permission (of the manifest or the platform) mentions the command.
    bool knows(std::string_view command) const;

private:
    const Permission* find(std::string_view identifier) const;

    std::vector<Permission> permissions_;
    mutable std::mutex mutex_;
    std::vector<Capability> capabilities_;
};

}  // namespace platform::acl
