/* The floor for a second launch: a bare GtkApplication, unique on the session bus. The first copy
 * shows a window and stays; a later copy hands over (Activate) and exits, as GApplication does.
 *
 * usage: instance-bare-app APPLICATION_ID  (the first copy prints "ready" once activated) */
#include <gtk/gtk.h>
#include <stdio.h>

static void on_activate(GtkApplication* app, gpointer data) {
    (void)data;
    GList* windows = gtk_application_get_windows(app);
    if (windows) {
        gtk_window_present(GTK_WINDOW(windows->data));
        return;
    }
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_widget_show_all(window);
    printf("ready\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: instance-bare-app APPLICATION_ID\n");
        return 2;
    }
    GtkApplication* app = gtk_application_new(argv[1], G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
