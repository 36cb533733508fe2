// The window shows the engine's page and stays on it (platform/acl/window_navigation.hpp has
// the rules). WebKitGTK on this system is meant for trusted content, and a desktop app whose
// window wandered off to another site would be half a browser with none of a browser's guards.
//
// Two moments decide: before anything is fetched (WebKit's navigation decision, which does not
// say whether the window's document or a frame's is navigating: a user's click on a link leaves
// the window either way), and at the response, whose main-frame flag tells the window's document
// from a frame's (a script's or a redirect's navigation elsewhere is refused there, while frames
// keep their own). Each outcome that leaves or refuses is one log line.
#include <string>
#include <vector>

#include "platform/acl/window_navigation.hpp"
#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/hand_over.hpp"
#include "platform/linux/desktop/web_content.hpp"
#include "platform/url/url.hpp"

namespace platform::linux_backend {
namespace {

std::string origin_of(const std::string& uri) {
    auto parsed = url::parse(uri);
    return parsed ? parsed->origin() : "null";
}

std::string scheme_of(const std::string& uri) {
    char* scheme = g_uri_parse_scheme(uri.c_str());
    std::string out = scheme ? scheme : "";
    g_free(scheme);
    for (auto& c : out) c = char(g_ascii_tolower(c));
    return out;
}

// A copy: each webkit_uri_request_get_uri frees the text the one before gave.
std::string uri_of(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

gboolean refuse(WebKitPolicyDecision* decision, const std::string& uri, std::string_view why) {
    log_line("info", "[Window] refused a navigation to " + address_for_log(uri.c_str()) + ": " +
                         std::string(why));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The window stays either way: the address leaves it, or one has left for this gesture already.
gboolean leave_for(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& uri,
                   const std::string& where) {
    if (const char* why = hand_over(view, uri, where)) return refuse(decision, uri, why);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                           const acl::WindowOrigins& origins) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = uri_of(webkit_navigation_action_get_request(action));
    const std::string scheme = scheme_of(uri);
    // A redirect keeps the click's type and gesture: where a click ends up is not what the user
    // clicked.
    bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                       WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                   webkit_navigation_action_is_user_gesture(action) &&
                   !webkit_navigation_action_is_redirect(action);
    auto verdict = acl::before_fetch(origins, scheme, origin_of(uri), clicked);
    switch (verdict.choice) {
        case acl::NavigationChoice::go: return FALSE;
        case acl::NavigationChoice::refuse: return refuse(decision, uri, verdict.why);
        case acl::NavigationChoice::leave_for_browser:
            return leave_for(view, decision, uri, "in the default browser");
        case acl::NavigationChoice::leave_for_handler: break;
    }
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler) return refuse(decision, uri, "the desktop has no handler for " + scheme + ":");
    g_object_unref(handler);
    return leave_for(view, decision, uri, "with the desktop's handler for " + scheme + ":");
}

gboolean decide_response(WebKitPolicyDecision* decision, const acl::WindowOrigins& origins) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const std::string uri = uri_of(webkit_response_policy_decision_get_request(response));
    if (acl::may_show(origins, origin_of(uri))) return FALSE;
    return refuse(decision, uri, "not asked for by the user");
}

gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type, gpointer data) {
    const auto& origins = *static_cast<const acl::WindowOrigins*>(data);
    return guarded(
        "the navigation handler",
        [&]() -> gboolean {
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                return decide_navigation(view, decision, origins);
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                return decide_response(decision, origins);
            return FALSE;
        },
        [&]() -> gboolean {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
}

}  // namespace

void keep_to_the_page(WebKitWebView* view, const std::string& page,
                      std::vector<std::string> also_shown) {
    // Serialised as the parser does, so "HTTPS://Example.com:443" is "https://example.com".
    for (auto& origin : also_shown) origin = origin_of(origin);
    auto* origins = new acl::WindowOrigins{origin_of(page), std::move(also_shown)};
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(on_decide), origins,
        [](gpointer data, GClosure*) { delete static_cast<acl::WindowOrigins*>(data); },
        GConnectFlags(0));
}

}  // namespace platform::linux_backend
