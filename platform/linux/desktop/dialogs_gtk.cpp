// Native message dialogs: a GtkMessageDialog shown without blocking (no nested loop), attached
// to its parent window when that window lives. The first button is the default and takes Return.
// The choice reaches the callback exactly once, on the main thread: the button's index, or
// nullopt for Escape, the window manager's close or a destroyed dialog; nothing at all when the
// run's end dismissed it (open_dialogs.hpp).
#include <cstdio>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/app_gtk.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/focus.hpp"
#include "platform/linux/desktop/open_dialogs.hpp"

namespace platform::linux_backend {
namespace {

struct Answer {
    std::function<void(DialogChoice)> done;
    bool delivered = false;

    void deliver(DialogChoice choice) {
        if (delivered) return;
        delivered = true;
        guarded("a dialog callback", [&] { done(choice); });
    }
};

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error: return GTK_MESSAGE_ERROR;
        case MessageKind::Warning: return GTK_MESSAGE_WARNING;
        case MessageKind::Info: break;
    }
    return GTK_MESSAGE_INFO;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    answer->deliver(response >= 0 ? DialogChoice(static_cast<std::size_t>(response))
                                  : DialogChoice());
    // The choice may have ended the run, which dismissed the dialog already.
    if (!dismissed_at_quit(GTK_WIDGET(dialog))) gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* dialog, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (dismissed_at_quit(dialog)) {
        answer->delivered = true;  // no choice was made
        return;
    }
    answer->deliver(std::nullopt);
}

void free_answer(gpointer data, GClosure*) { delete static_cast<Answer*>(data); }

}  // namespace

void LinuxBackend::show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) {
    expect_main_thread(main_, "show_message");
    GtkWindow* parent = dialog.parent ? gtk_window(*dialog.parent) : nullptr;
    auto flags = parent ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT)
                        : GtkDialogFlags(0);
    GtkWidget* widget = gtk_message_dialog_new(parent, flags, message_type(dialog.kind),
                                               GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());

    std::vector<std::string> labels = dialog.buttons;
    if (labels.empty()) labels.push_back("OK");
    GtkWidget* first = nullptr;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Plain labels: an underscore in a button's text is text, not a mnemonic.
        GtkWidget* button = gtk_button_new_with_label(labels[i].c_str());
        gtk_widget_set_can_default(button, TRUE);
        gtk_widget_show(button);
        gtk_dialog_add_action_widget(GTK_DIALOG(widget), button, static_cast<gint>(i));
        if (!first) first = button;
    }
    gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
    gtk_widget_grab_default(first);
    gtk_widget_grab_focus(first);

    auto* answer = new Answer{std::move(done)};
    g_signal_connect_data(widget, "response", G_CALLBACK(on_response), answer, nullptr,
                          GConnectFlags(0));
    // The answer is freed with this last handler, after the destroy signal delivered it.
    g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy), answer, free_answer,
                          GConnectFlags(0));
    focus_when_mapped(widget);
    gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace platform::linux_backend
