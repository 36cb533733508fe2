/* A drag source for the drop tests: one small window at a fixed place on the screen that offers
 * the file paths it was started with as text/uri-list. Without a window manager the window keeps
 * the place asked for and takes the input focus when mapped, so it also serves as the window
 * that draws the focus away from the shell.
 *
 * usage: drag-source X Y PATH...  (prints "ready" once the window is on screen) */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection,
                        guint info, guint time, gpointer data) {
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    (void)data;
    gtk_selection_data_set_uris(selection, uris);
}

static gboolean on_mapped(GtkWidget* window, GdkEvent* event, gpointer data) {
    (void)event;
    (void)data;
    gtk_window_present(GTK_WINDOW(window));
    gdk_display_sync(gtk_widget_get_display(window));
    printf("ready\n");
    fflush(stdout);
    return FALSE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        fprintf(stderr, "usage: drag-source X Y PATH...\n");
        return 2;
    }
    uris = g_new0(char*, argc - 2);
    for (int i = 3; i < argc; ++i) {
        GError* error = NULL;
        uris[i - 3] = g_filename_to_uri(argv[i], NULL, &error);
        if (!uris[i - 3]) {
            fprintf(stderr, "drag-source: %s\n", error->message);
            return 2;
        }
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry target = {"text/uri-list", 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
