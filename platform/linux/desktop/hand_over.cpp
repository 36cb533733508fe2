#include "platform/linux/desktop/hand_over.hpp"

#include <cstdint>
#include <memory>

#include "platform/linux/desktop/backend_log.hpp"

namespace platform::linux_backend {
namespace {

constexpr char gestures_key[] = "varnex-gestures";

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
    std::string where;  // "in the default browser", "with the desktop's handler for mailto:"
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        log_line("info", "[Window] opened " + launch->shown + " " + launch->where);
        return;
    }
    log_line("error", "[Window] could not open " + launch->shown + " " + launch->where + ": " +
                          (error ? error->message : "no reason given"));
    if (error) g_error_free(error);
}

}  // namespace

void count_user_gestures(WebKitWebView* view) {
    auto* gestures = new Gestures;
    g_object_set_data_full(G_OBJECT(view), gestures_key, gestures,
                           [](gpointer data) { delete static_cast<Gestures*>(data); });
    // Before WebKit's own handlers, which may stop the event.
    for (const char* signal : {"button-press-event", "key-press-event", "touch-event"})
        g_signal_connect(view, signal, G_CALLBACK(on_press), gestures);
}

const char* hand_over(WebKitWebView* view, const std::string& uri, const std::string& where) {
    auto* gestures = static_cast<Gestures*>(g_object_get_data(G_OBJECT(view), gestures_key));
    if (!gestures || gestures->spent >= gestures->seen)
        return "one address per click or key press leaves the window";
    gestures->spent = gestures->seen;
    // The launch context carries the display and a startup-notification id to the handler.
    GdkAppLaunchContext* context =
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
    g_app_info_launch_default_for_uri_async(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                            launched,
                                            new Launch{address_for_log(uri.c_str()), where});
    g_object_unref(context);
    return nullptr;
}

}  // namespace platform::linux_backend
