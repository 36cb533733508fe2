// The window shows the engine's page and stays on it. WebKitGTK on this system is meant for
// trusted content, and a desktop app whose window wandered off to another site would be half a
// browser with none of a browser's guards. So, for the window's own document:
// - a link the user clicks to another origin opens in the default browser, and one to mailto:,
//   tel: or another scheme with a desktop handler goes to that handler; the window stays;
// - a navigation that no user started (a script, a redirect, a dropped file) to another origin,
//   or to a local file, is refused;
// - the page's own origin, and the origins the app names as ones the window may show (a
//   sign-in page, say), navigate as they always did.
// Frames inside the page keep their own navigation (a map or a video from another origin): the
// response's main-frame flag tells the window's document from a frame's. Each outcome that
// leaves or refuses is one log line.
#include <string>
#include <vector>

#include "platform/linux/backend_log.hpp"
#include "platform/linux/hand_over.hpp"
#include "platform/linux/web_content.hpp"
#include "platform/url/url.hpp"

namespace platform::linux_backend {
namespace {

struct Rules {
    std::string page_origin;
    std::vector<std::string> also_shown;  // origins the window may show besides the page's
};

std::string origin_of(const char* uri) {
    auto parsed = uri ? url::parse(uri) : std::nullopt;
    return parsed ? parsed->origin() : "null";
}

bool may_show(const Rules& rules, const std::string& origin) {
    if (origin == "null") return false;
    if (origin == rules.page_origin) return true;
    for (const auto& allowed : rules.also_shown)
        if (origin == allowed) return true;
    return false;
}

std::string scheme_of(const char* uri) {
    char* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
    std::string out = scheme ? scheme : "";
    g_free(scheme);
    for (auto& c : out) c = char(g_ascii_tolower(c));
    return out;
}

// Schemes the web view deals with itself, in frames of the page as well (about:blank, data:
// and blob: documents, javascript: links), and the page's own kinds.
bool web_view_scheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
           scheme == "blob" || scheme == "javascript";
}

void refuse(WebKitPolicyDecision* decision, const std::string& uri, const char* why) {
    log_line("info",
             "[Window] refused a navigation to " + address_for_log(uri.c_str()) + ": " + why);
    webkit_policy_decision_ignore(decision);
}

// The window stays either way: the address leaves it, or one has left for this gesture already.
gboolean leave_for(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& uri,
                   const std::string& where) {
    if (const char* why = hand_over(view, uri, where)) {
        refuse(decision, uri, why);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Decided before anything is fetched: what leaves the window and what never loads.
gboolean decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                           const Rules& rules) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // A copy: each webkit_uri_request_get_uri frees the text the one before gave.
    const char* given = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = given ? given : "";
    std::string scheme = scheme_of(uri.c_str());
    // A redirect keeps the click's type and gesture: where a click ends up is not what the user
    // clicked.
    bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                       WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                   webkit_navigation_action_is_user_gesture(action) &&
                   !webkit_navigation_action_is_redirect(action);
    if (scheme == "http" || scheme == "https") {
        if (!clicked || may_show(rules, origin_of(uri.c_str()))) return FALSE;  // see the response
        return leave_for(view, decision, uri, "in the default browser");
    }
    if (web_view_scheme(scheme)) return FALSE;
    if (scheme == "file") {
        refuse(decision, uri, "local files do not open in the window");
        return TRUE;
    }
    if (!clicked) {
        refuse(decision, uri, "not asked for by the user");
        return TRUE;
    }
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) {
        refuse(decision, uri, ("the desktop has no handler for " + scheme + ":").c_str());
        return TRUE;
    }
    g_object_unref(handler);
    return leave_for(view, decision, uri, "with the desktop's handler for " + scheme + ":");
}

// Decided once the window's own document answers: a navigation that was not a user's click on
// a link (a script's, a redirect's) to another origin never shows.
gboolean decide_response(WebKitPolicyDecision* decision, const Rules& rules) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* given = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = given ? given : "";
    if (may_show(rules, origin_of(uri.c_str()))) return FALSE;
    refuse(decision, uri, "not asked for by the user");
    return TRUE;
}

gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type, gpointer data) {
    const auto& rules = *static_cast<const Rules*>(data);
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return decide_navigation(view, decision, rules);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(decision, rules);
    } catch (...) {
        log_line("error", "the navigation handler ended with an exception");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void keep_to_the_page(WebKitWebView* view, const std::string& page,
                      std::vector<std::string> also_shown) {
    // Serialised as the parser does, so "HTTPS://Example.com:443" is "https://example.com".
    for (auto& origin : also_shown) origin = origin_of(origin.c_str());
    auto* rules = new Rules{origin_of(page.c_str()), std::move(also_shown)};
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(on_decide), rules,
        [](gpointer data, GClosure*) { delete static_cast<Rules*>(data); }, GConnectFlags(0));
}

}  // namespace platform::linux_backend
