// A page's window.print(). WebKit's own answer runs its print dialog with gtk_dialog_run, a
// nested main loop, which no quit could end while the dialog is up. The same dialog is shown
// here without one: the operation prints with the settings chosen once the person accepts, and
// a dismissed dialog (cancelled, or gone with its window or the run) prints nothing.
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/focus.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

void on_print_response(GtkDialog* dialog, int response, gpointer data) {
    auto* operation = WEBKIT_PRINT_OPERATION(data);
    guarded("the print dialog's handler", [&] {
        if (response == GTK_RESPONSE_OK) {
            GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
            GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(print);
            if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print))
                gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
            webkit_print_operation_set_print_settings(operation, settings);
            webkit_print_operation_set_page_setup(operation,
                                                  gtk_print_unix_dialog_get_page_setup(print));
            g_object_unref(settings);
            webkit_print_operation_print(operation);
        }
    });
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
    guarded("the print handler", [&] {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
        GtkWidget* dialog = gtk_print_unix_dialog_new("Print", parent);
        GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
        gtk_print_unix_dialog_set_manual_capabilities(
            print, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                        GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                        GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE));
        if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
            gtk_print_unix_dialog_set_settings(print, settings);
        if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
            gtk_print_unix_dialog_set_page_setup(print, setup);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        // The operation is held while the dialog is up, and let go with the dialog.
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(on_print_response), g_object_ref(operation),
            [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
        focus_when_mapped(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    });
    return TRUE;  // never WebKit's own dialog
}

}  // namespace

void print_without_nested_loop(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

}  // namespace platform::linux_backend
