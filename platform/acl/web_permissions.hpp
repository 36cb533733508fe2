#pragma once
// The web view's own permissions (location, camera, notifications...), which a page asks for
// through web APIs rather than through the shell's commands. The shell decides them, never the
// user through a prompt: a request is allowed only when a grant names its kind and the page's
// exact origin; everything else, unknown kinds and opaque origins included, is refused.

#include <string>
#include <string_view>
#include <vector>

namespace platform::acl {

enum class WebPermission {
    Geolocation,
    Camera,
    Microphone,
    ScreenCapture,
    Notifications,
    PointerLock,
    DeviceInfo,         // the names of cameras and microphones
    WebsiteDataAccess,  // an embedded site's storage (the Storage Access API)
    PersistentStorage,
    Clipboard,
    MediaKeySystem,  // encrypted media
    MediaPlugins,    // installing missing media codecs
    Other,           // anything the web view raises that has no kind here: never grantable
};

struct WebGrant {
    WebPermission kind;
    std::string origin;  // serialised, as the URL Standard gives it
};

// The kind's name as it appears in log lines: "geolocation", "camera", "pointer-lock"...
std::string_view web_permission_name(WebPermission kind);

// True only when a grant names this kind and exactly this origin. Other, the empty origin and
// the opaque origin "null" are always refused.
bool web_permission_allowed(const std::vector<WebGrant>& grants, WebPermission kind,
                            std::string_view origin);

}  // namespace platform::acl
