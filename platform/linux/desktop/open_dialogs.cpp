/*
 * Walks a snapshot of GTK's toplevel windows and destroys the dialogs in it, marking each so
 * dismissed_at_quit can recognise it.
 */
#include "platform/linux/desktop/open_dialogs.hpp"

namespace platform::linux_backend {
namespace {

const char* const dismissed_key = "varnex-dismissed-at-quit";

bool is_toplevel(GtkWidget* widget) {
    GList* tops = gtk_window_list_toplevels();
    bool found = g_list_find(tops, widget) != nullptr;
    g_list_free(tops);
    return found;
}

}  // namespace

void dismiss_open_dialogs() {
    GList* tops = gtk_window_list_toplevels();
    // The list owns no references, so without these a window destroyed mid-loop could be freed
    // before its turn.
    for (GList* item = tops; item; item = item->next) g_object_ref(item->data);
    for (GList* item = tops; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        // One destroyed with its parent before its own turn here has left the list.
        if (!GTK_IS_DIALOG(window) || dismissed_at_quit(window) || !is_toplevel(window)) continue;
        // Marked before the destroy, since handlers running inside it may already ask
        // dismissed_at_quit.
        g_object_set_data(G_OBJECT(window), dismissed_key, GINT_TO_POINTER(1));
        gtk_widget_destroy(window);
    }
    g_list_free_full(tops, g_object_unref);
}

bool dismissed_at_quit(GtkWidget* dialog) {
    // A key never set reads as null, giving false.
    return g_object_get_data(G_OBJECT(dialog), dismissed_key) != nullptr;
}

}  // namespace platform::linux_backend
