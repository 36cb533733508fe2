// Development runs (the program run from the build folder, not from a bundle) give the engine's
// author the web inspector and a reload: "Inspect Element" in the context menu, F12 and
// Ctrl+Shift+I to open and close the inspector (docked in the window), F5 and Ctrl+R to load the
// page again. Packaged runs get none of these: developer extras stay off and the keys stay the
// page's.
//
// The keys are accelerators on the window, like the menu's, so they work while the web view has
// the focus, and they are the shell's own: they act before the page sees them. The group lives with
// the window; its closures hold the view without a reference and are invalidated if the view goes
// first.
#include "platform/linux/desktop/page_keys.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

// The keys toggle, as in a browser: the inspector's own view exists only while it is open.
gboolean inspect(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer view) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(view));
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return TRUE;
}

gboolean reload(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer view) {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    return TRUE;
}

void bind(GtkAccelGroup* group, const char* accelerator, GCallback action, WebKitWebView* view) {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(accelerator, &key, &modifiers);
    GClosure* closure = g_cclosure_new(action, view, nullptr);
    g_object_watch_closure(G_OBJECT(view), closure);
    gtk_accel_group_connect(group, key, modifiers, GtkAccelFlags(0), closure);
}

}  // namespace

void offer_developer_tools(GtkWindow* window, WebKitWebView* view) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    GtkAccelGroup* group = gtk_accel_group_new();
    mark_as_shell_keys(group);
    bind(group, "F12", G_CALLBACK(inspect), view);
    bind(group, "<Control><Shift>i", G_CALLBACK(inspect), view);
    bind(group, "F5", G_CALLBACK(reload), view);
    bind(group, "<Control>r", G_CALLBACK(reload), view);
    gtk_window_add_accel_group(window, group);
    g_object_unref(group);
}

}  // namespace platform::linux_backend
