/* The floor bench/startup compares the shell with: the least a GTK 3 program needs to show a
 * page, one window whose web view is 1400 x 850, loading the address given, its web process in
 * WebKit's sandbox as the shell's is.
 *   startup-bare-window URL */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: startup-bare-window URL\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 850);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
