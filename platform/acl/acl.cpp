/*
 * Decides whether a page's command may run, by matching the caller with the registered
 * capabilities and the permissions they name. The permission list is filled in the constructor and
 * only read afterwards, so it needs no lock; the mutex guards the capability list, which add
 * extends and allows walks. With no capability added, every call is refused.
 */
#include "platform/acl/acl.hpp"

#include <algorithm>

namespace platform::acl {
namespace {

std::string hyphenated(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// "window.start_dragging" with "allow" gives "window:allow-start-dragging"; a name with no dot,
// such as "open_file", gives "allow-open-file". Only the first dot splits, and underscores before
// it are kept.
std::string permission_for(std::string_view command, std::string_view verb) {
    auto dot = command.find('.');
    if (dot == std::string_view::npos) return std::string(verb) + "-" + hyphenated(command);
    return std::string(command.substr(0, dot)) + ":" + std::string(verb) + "-" +
           hyphenated(command.substr(dot + 1));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string allowing_permission(std::string_view command) {
    return permission_for(command, "allow");
}
std::string denying_permission(std::string_view command) { return permission_for(command, "deny"); }

const std::vector<Permission>& platform_permissions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Permission> permissions = [] {
        std::vector<Permission> list;
        for (const char* command :
             {"window.start_dragging", "window.toggle_maximize", "dialog.save", "dialog.open",
              "clipboard.read_text", "clipboard.write_text"}) {
            list.push_back({allowing_permission(command), {command}, {}});
            list.push_back({denying_permission(command), {}, {command}});
        }
        return list;
    }();
    return permissions;
}

Registry::Registry(std::vector<Permission> manifest) : permissions_(std::move(manifest)) {
    // The platform's permissions go last and find returns the first match, so a manifest entry
    // with the same identifier hides the platform's.
    const auto& own = platform_permissions();
    permissions_.insert(permissions_.end(), own.begin(), own.end());
}

const Permission* Registry::find(std::string_view identifier) const {
    for (const auto& permission : permissions_)
        if (permission.identifier == identifier) return &permission;
    return nullptr;
}

platform::Status Registry::add(Capability capability) {
    if (capability.windows.empty())
        return platform::fail("capability " + capability.identifier + " names no window");
    if (capability.remote_scopes.empty())
        return platform::fail("capability " + capability.identifier + " names no remote scope");
    // Every name is checked before anything is stored, so a refused capability leaves the registry
    // as it was.
    for (const auto& permission : capability.permissions)
        if (!find(permission))
            return platform::fail("capability " + capability.identifier +
                                  " names an unknown permission: " + permission);
    std::lock_guard lock(mutex_);
    capabilities_.push_back(std::move(capability));
    return {};
}

bool Registry::knows(std::string_view command) const {
    for (const auto& permission : permissions_)
        if (contains(permission.allow, command) || contains(permission.deny, command)) return true;
    return false;
}

bool Registry::allows(const Caller& caller, std::string_view command) const {
    if (!caller.top_frame) return false;
    // An opaque origin is shared by every sandboxed or data: document, so it can name no one.
    if (caller.origin.empty() || caller.origin == "null") return false;
    bool granted = false;
    std::lock_guard lock(mutex_);
    for (const auto& capability : capabilities_) {
        // Labels and origins are compared as whole strings, with no patterns or prefixes.
        if (!contains(capability.windows, caller.window)) continue;
        if (!contains(capability.remote_scopes, caller.origin)) continue;
        for (const auto& name : capability.permissions) {
            const Permission* permission = find(name);
            if (!permission) continue;
            if (contains(permission->deny, command)) return false;  // a denial always wins
            // The grant is only noted, because a later permission or another matching capability
            // may still deny the command.
            if (contains(permission->allow, command)) granted = true;
        }
    }
    return granted;
}

}  // namespace platform::acl
