/*
 * Runs a file chooser through GTK signals and turns whatever happens to it into one callback. An
 * Asking record, made in ask_file, is shared by the handlers: on_response either delivers the
 * accepted chooser or puts up the replace question, whose own handler then delivers or goes back.
 * Cancelling delivers nothing itself; it destroys the chooser, and on_destroy reports null. Each
 * route may end in deliver, which lets only the first call through.
 */
#include "platform/linux/desktop/file_chooser.hpp"

#include <memory>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/focus.hpp"
#include "platform/linux/desktop/open_dialogs.hpp"

namespace platform::linux_backend {
namespace {

// Positive, so it can't collide with GTK's predefined responses, which are negative
// (GTK_RESPONSE_CANCEL is -6).
constexpr int replace_response = 1;

struct Asking {
    std::function<void(GtkFileChooser*)> chosen;
    bool delivered = false;
    GtkWidget* question = nullptr;  // the replace question while it is up

    void deliver(GtkFileChooser* accepted) {
        if (delivered) return;
        // Set before the call, so that if the callback destroys the chooser, the deliver(nullptr)
        // from on_destroy returns at once.
        delivered = true;
        guarded("a file chooser's callback", [&] { chosen(accepted); });
    }
};

// The file the chooser names, when saving there would replace one.
GFile* existing_target(GtkFileChooser* chooser) {
    if (gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_SAVE) return nullptr;
    GFile* file = gtk_file_chooser_get_file(chooser);
    // The caller takes over this reference and must unref it; the other paths return null and
    // leave nothing to release.
    if (file && g_file_query_exists(file, nullptr)) return file;
    if (file) g_object_unref(file);
    return nullptr;
}

void on_question_response(GtkDialog* question, int response, gpointer data) {
    GtkWidget* chooser = GTK_WIDGET(data);
    // Looked up by key rather than passed in, because on_destroy clears the key and a null here
    // means the outcome is already settled.
    auto* asking = static_cast<Asking*>(g_object_get_data(G_OBJECT(chooser), "varnex-asking"));
    if (asking) asking->question = nullptr;
    gtk_widget_destroy(GTK_WIDGET(question));
    // Closing the question with the window manager's button or Escape gives
    // GTK_RESPONSE_DELETE_EVENT (-4), not 1, so it counts as Cancel.
    if (response != replace_response || !asking) return;  // back to the chooser
    asking->deliver(GTK_FILE_CHOOSER(chooser));
    if (!dismissed_at_quit(chooser)) gtk_widget_destroy(chooser);
}

void ask_replace(GtkWidget* chooser, Asking* asking, GFile* file) {
    char* name = g_file_get_basename(file);
    GFile* parent = g_file_get_parent(file);
    // Only a root has no parent. Both branches allocate, so g_free fits either.
    char* folder = parent ? g_file_get_parse_name(parent) : g_strdup("/");
    GtkWidget* question = gtk_message_dialog_new(
        GTK_WINDOW(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        "A file named \xe2\x80\x9c%s\xe2\x80\x9d already exists. Do you want to replace it?", name);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        "The file already exists in \xe2\x80\x9c%s\xe2\x80\x9d. Replacing it will overwrite its "
        "contents.",
        folder);
    gtk_dialog_add_button(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), "_Replace", replace_response);
    gtk_dialog_set_default_response(GTK_DIALOG(question), replace_response);
    // The dialog has formatted its own copies of both strings by now.
    g_free(name);
    g_free(folder);
    if (parent) g_object_unref(parent);
    // Marks the question as up until on_question_response clears it, which keeps on_response from
    // stacking a second one.
    asking->question = question;
    g_signal_connect(question, "response", G_CALLBACK(on_question_response), chooser);
    focus_when_mapped(question);
    gtk_window_present(GTK_WINDOW(question));
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* asking = static_cast<Asking*>(data);
    bool stays_open = guarded(
        "a file chooser's handler",
        [&] {
            // False leads to the destroy below, and on_destroy then reports null.
            if (response != GTK_RESPONSE_ACCEPT) return false;
            if (asking->question) return true;  // already asking whether to replace
            if (GFile* existing = existing_target(GTK_FILE_CHOOSER(dialog))) {
                ask_replace(GTK_WIDGET(dialog), asking, existing);
                g_object_unref(existing);
                return true;
            }
            asking->deliver(GTK_FILE_CHOOSER(dialog));
            return false;
        },
        false);
    if (stays_open) return;
    if (!dismissed_at_quit(GTK_WIDGET(dialog))) gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* chooser, gpointer data) {
    // Cleared first, since the record is freed once this handler's closure goes.
    g_object_set_data(G_OBJECT(chooser), "varnex-asking", nullptr);
    static_cast<Asking*>(data)->deliver(nullptr);
}

void free_asking(gpointer data, GClosure*) { delete static_cast<Asking*>(data); }

}  // namespace

GtkWidget* new_file_chooser(GtkWindow* parent, const std::string& title,
                            GtkFileChooserAction action, const char* accept) {
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    // Never GTK's own replace question: it runs a nested loop.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), FALSE);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), TRUE);
    return chooser;
}

void ask_file(GtkWidget* chooser, std::function<void(GtkFileChooser*)> chosen) {
    auto* asking = new Asking{std::move(chosen)};
    // No destroy function here: the key only lends the pointer, and free_asking is the sole
    // owner's release.
    g_object_set_data(G_OBJECT(chooser), "varnex-asking", asking);
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), asking);
    // Freed with this last handler, after the destroy signal delivered the outcome.
    g_signal_connect_data(chooser, "destroy", G_CALLBACK(on_destroy), asking, free_asking,
                          GConnectFlags(0));
    gtk_widget_show(chooser);
}

}  // namespace platform::linux_backend
