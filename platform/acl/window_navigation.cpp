/*
 * Sorts a navigation by scheme first, then by whether the user clicked, and for clicked http(s)
 * links by origin through may_show. Nothing is kept between calls.
 */
#include "platform/acl/window_navigation.hpp"

namespace platform::acl {
namespace {

// What the web view deals with itself, in frames of the page as well (about:blank, data: and
// blob: documents, javascript: links).
bool web_view_scheme(std::string_view scheme) {
    return scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "javascript";
}

}  // namespace

bool may_show(const WindowOrigins& origins, std::string_view origin) {
    // Opaque origins all serialise to "null", so equal text would not mean the same origin, even
    // where the page's own is "null".
    if (origin.empty() || origin == "null") return false;
    if (origin == origins.page) return true;
    for (const auto& allowed : origins.also_shown)
        if (origin == allowed) return true;
    return false;
}

NavigationVerdict before_fetch(const WindowOrigins& origins, std::string_view scheme,
                               std::string_view origin, bool clicked) {
    if (scheme == "http" || scheme == "https") {
        if (!clicked || may_show(origins, origin)) return {NavigationChoice::go, {}};
        return {NavigationChoice::leave_for_browser, {}};
    }
    if (web_view_scheme(scheme)) return {NavigationChoice::go, {}};
    // Stands ahead of the click test, so a clicked file link is refused too, while a clicked
    // mailto link goes to its handler.
    if (scheme == "file")
        return {NavigationChoice::refuse, "local files do not open in the window"};
    if (!clicked) return {NavigationChoice::refuse, "not asked for by the user"};
    return {NavigationChoice::leave_for_handler, {}};
}

}  // namespace platform::acl
