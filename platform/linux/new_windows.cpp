// The shell has one window. A page's request for another (window.open reaches "create"; a
// target=_blank link or a targeted form reaches decide-policy as NEW_WINDOW_ACTION first, and
// "create" only if that is used) never makes one: an http or https address that a user's gesture
// asked for goes to the default browser, through GIO's handler for its scheme, so the desktop's
// choice (and a BROWSER-style set-up behind it) is honoured. Anything else is refused: a request
// from a script on its own, another scheme (file:, javascript:, data:, about:blank), a form that
// posts (the browser would lose its body). Each outcome is one log line.
//
// One user gesture hands one address over, however many requests its handlers make (thirty
// window.open calls in one click, a cross-origin iframe's, a target=_blank link besides): WebKit
// tells only whether a request came from some gesture, so the view counts the user's presses
// (buttons, keys, touches) itself, and a hand-over spends the presses seen so far.
//
// WebKit's own pop-up blocker is turned off so that every request reaches this decision, and the
// log says why a page's window.open went nowhere.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/backend_log.hpp"
#include "platform/linux/web_content.hpp"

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

// The user's presses on the view, and how many of them had been seen at the last hand-over.
// Owned by the view (its object data).
struct Gestures {
    std::uint64_t seen = 0;
    std::uint64_t spent = 0;
};

gboolean on_press(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* gestures = static_cast<Gestures*>(data);
    switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_KEY_PRESS:
        case GDK_TOUCH_BEGIN: ++gestures->seen; break;
        default: break;
    }
    return FALSE;  // the page gets the event as before
}

struct Launch {
    std::string shown;  // the address for the log
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        log_line("info", "[Window] opened " + launch->shown + " in the default browser");
        return;
    }
    log_line("error", "[Window] could not open " + launch->shown + " in the default browser: " +
                          (error ? error->message : "no reason given"));
    if (error) g_error_free(error);
}

void handle(WebKitWebView* view, WebKitNavigationAction* action, Gestures& gestures) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // A copy: each webkit_uri_request_get_uri frees the text the one before gave.
    const char* given = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> uri;
    if (given) uri = given;
    std::string shown = address_for_log(given);
    const char* why = refusal(action, uri ? uri->c_str() : nullptr);
    if (!why && gestures.spent >= gestures.seen)
        why = "one address per click or key press opens in the browser";
    if (why) {
        log_line("info", "[Window] refused a new window for " + shown + ": " + why);
        return;
    }
    gestures.spent = gestures.seen;
    // The launch context carries the display and a startup-notification id to the browser.
    GdkAppLaunchContext* context =
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
    g_app_info_launch_default_for_uri_async(uri->c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                            launched, new Launch{shown});
    g_object_unref(context);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer gestures) {
    try {
        handle(view, action, *static_cast<Gestures*>(gestures));
    } catch (...) {
        log_line("error", "the new-window handler ended with an exception");
    }
    return nullptr;  // no view, so no window
}

gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type, gpointer gestures) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    try {
        handle(view,
               webkit_navigation_policy_decision_get_navigation_action(
                   WEBKIT_NAVIGATION_POLICY_DECISION(decision)),
               *static_cast<Gestures*>(gestures));
    } catch (...) {
        log_line("error", "the new-window handler ended with an exception");
    }
    // Ignored, so "create" does not follow and the request is handled once.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void send_new_windows_out(WebKitWebView* view) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view), TRUE);
    auto* gestures = new Gestures;
    g_object_set_data_full(G_OBJECT(view), "varnex-gestures", gestures,
                           [](gpointer data) { delete static_cast<Gestures*>(data); });
    // Before WebKit's own handlers, which may stop the event.
    for (const char* signal : {"button-press-event", "key-press-event", "touch-event"})
        g_signal_connect(view, signal, G_CALLBACK(on_press), gestures);
    g_signal_connect(view, "create", G_CALLBACK(on_create), gestures);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), gestures);
}

}  // namespace platform::linux_backend
