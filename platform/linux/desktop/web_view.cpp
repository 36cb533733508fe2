#include "platform/linux/desktop/web_view.hpp"

namespace platform::linux_backend {

WebKitWebView* new_web_view() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    return WEBKIT_WEB_VIEW(g_object_ref_sink(view));
}

void start_web_processes(WebKitWebView* view) {
    // Nothing in the web process handles this message (the shell has no web extension): it
    // only needs the view's page there. Unlike a script it makes no script context, which would
    // hold up the page's own load that follows.
    webkit_web_view_send_message_to_page(view, webkit_user_message_new("varnex.start", nullptr),
                                         nullptr, nullptr, nullptr);
}

}  // namespace platform::linux_backend
