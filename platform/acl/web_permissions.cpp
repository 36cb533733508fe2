/*
 * Decides a page's web permission requests against the grants the caller passes in, and gives each
 * kind a fixed name. No state is kept, so a changed list counts from the next call.
 */
#include "platform/acl/web_permissions.hpp"

namespace platform::acl {

std::string_view web_permission_name(WebPermission kind) {
    switch (kind) {
        case WebPermission::Geolocation: return "geolocation";
        case WebPermission::Camera: return "camera";
        case WebPermission::Microphone: return "microphone";
        case WebPermission::ScreenCapture: return "screen-capture";
        case WebPermission::Notifications: return "notifications";
        case WebPermission::PointerLock: return "pointer-lock";
        case WebPermission::DeviceInfo: return "device-info";
        case WebPermission::WebsiteDataAccess: return "website-data-access";
        case WebPermission::PersistentStorage: return "persistent-storage";
        case WebPermission::Clipboard: return "clipboard";
        case WebPermission::MediaKeySystem: return "media-key-system";
        case WebPermission::MediaPlugins: return "media-plugins";
        // With no default case, a compiler that checks switches can point out a kind added without
        // a name.
        case WebPermission::Other: break;
    }
    return "other";
}

bool web_permission_allowed(const std::vector<WebGrant>& grants, WebPermission kind,
                            std::string_view origin) {
    // Tested before the list, so even a grant that itself holds Other, an empty origin or "null"
    // matches nothing.
    if (kind == WebPermission::Other || origin.empty() || origin == "null") return false;
    for (const auto& grant : grants)
        if (grant.kind == kind && grant.origin == origin) return true;
    return false;
}

}  // namespace platform::acl
