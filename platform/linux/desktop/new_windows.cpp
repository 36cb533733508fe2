// The shell has one window. A page's request for another (window.open reaches "create"; a
// target=_blank link or a targeted form reaches decide-policy as NEW_WINDOW_ACTION first, and
// "create" only if that is used) never makes one: an http or https address that a user's gesture
// asked for goes to the default browser (hand_over.hpp: one address per gesture). Anything else
// is refused: a request from a script on its own, another scheme (file:, javascript:, data:,
// about:blank), a form that posts (the browser would lose its body). Each outcome is one log
// line.
//
// WebKit's own pop-up blocker is turned off so that every request reaches this decision, and the
// log says why a page's window.open went nowhere.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/hand_over.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

// Why the request for `uri` is refused, or nullptr when it may go to the browser.
const char* refusal(WebKitNavigationAction* action, const char* uri) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (!webkit_navigation_action_is_user_gesture(action)) return "not asked for by the user";
    char* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
    bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                          g_ascii_strcasecmp(scheme, "https") == 0);
    g_free(scheme);
    if (!web) return "only http and https addresses open in the browser";
    const char* method = webkit_uri_request_get_http_method(request);
    if (method && std::strcmp(method, "GET") != 0) return "a form that sends data opens nowhere";
    return nullptr;
}

void handle(WebKitWebView* view, WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // A copy: each webkit_uri_request_get_uri frees the text the one before gave.
    const char* given = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> uri;
    if (given) uri = given;
    std::string shown = address_for_log(given);
    const char* why = refusal(action, uri ? uri->c_str() : nullptr);
    if (!why) why = hand_over(view, *uri, "in the default browser");
    if (why) log_line("info", "[Window] refused a new window for " + shown + ": " + why);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    guarded("the new-window handler", [&] { handle(view, action); });
    return nullptr;  // no view, so no window
}

gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    guarded("the new-window handler", [&] {
        handle(view, webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    });
    // Ignored, so "create" does not follow and the request is handled once.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void send_new_windows_out(WebKitWebView* view) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), nullptr);
}

}  // namespace platform::linux_backend
