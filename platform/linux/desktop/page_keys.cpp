#include "platform/linux/desktop/page_keys.hpp"

#include <webkit2/webkit2.h>

namespace platform::linux_backend {
namespace {

constexpr char shell_keys_mark[] = "varnex-shell-keys";

bool is_shell_key(GtkWindow* window, const GdkEventKey* event) {
    guint key = gdk_keyval_to_lower(event->keyval);
    auto modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
    for (GSList* node = gtk_accel_groups_from_object(G_OBJECT(window)); node; node = node->next) {
        auto* group = GTK_ACCEL_GROUP(node->data);
        if (!g_object_get_data(G_OBJECT(group), shell_keys_mark)) continue;
        guint found = 0;
        if (gtk_accel_group_query(group, key, modifiers, &found) && found > 0) return true;
    }
    return false;
}

// Runs before GtkWindow's own handler. The web view takes every key at once and asks the page;
// when the page lets a key pass, WebKit puts the same event through the main loop again, marked
// so that the view lets it through this time: that second pass is where the propagation below
// comes back unhandled.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    if (!WEBKIT_IS_WEB_VIEW(gtk_window_get_focus(window)) || is_shell_key(window, event))
        return FALSE;  // GTK's order: accelerators, then the focused widget
    if (gtk_window_propagate_key_event(window, event)) return TRUE;
    // What GtkWindow would do after the focused widget, without giving the page the key again.
    if (!gtk_window_activate_key(window, event))
        gtk_bindings_activate_event(G_OBJECT(window), event);
    return TRUE;
}

}  // namespace

void let_the_page_see_keys_first(GtkWindow* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

void mark_as_shell_keys(GtkAccelGroup* group) {
    g_object_set_data(G_OBJECT(group), shell_keys_mark, GINT_TO_POINTER(1));
}

}  // namespace platform::linux_backend
