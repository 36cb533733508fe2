// The platform's own page commands: window dragging and maximising, file dialogs, clipboard text.
// They run on the main thread; a dialog answers its call when the user is done with it. Their
// arguments have passed the bridge's rules (platform/bridge/argument_rules.hpp) when they get here.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/page_calls.hpp"

namespace platform::linux_backend {
namespace {

// A missing key and a value of another type both give an empty string, so callers cannot tell them
// from "".
std::string text_of(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts; a missing key, null or 1 reads as false.
bool flag_of(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// {name, extensions: [..]} entries, as the argument rules admitted them.
void add_filters(GtkFileChooser* chooser, const Json& args) {
    auto it = args.find("filters");
    // A null is taken as no filters; past this point the entries are read without checks.
    if (it == args.end() || it->is_null()) return;
    for (const auto& entry : *it) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry["name"].get<std::string>().c_str());
        for (const auto& extension : entry["extensions"]) {
            std::string ext = extension.get<std::string>();
            // "png" becomes "*.png", while "*" stays bare, since "*.*" would hide names without a
            // dot.
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        }
        // The chooser takes ownership of the filter, so it is not unreferenced here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// An existing folder is opened as it is. Any other path is split: "/home/a/report.txt" gives the
// folder "/home/a", used only if it exists, and the name "report.txt".
void set_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    if (path.empty()) return;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    char* folder = g_path_get_dirname(path.c_str());
    char* name = g_path_get_basename(path.c_str());
    if (g_file_test(folder, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, folder);
    // A file to be saved need not exist yet, so its name is just typed in for the user; when
    // opening, only an existing file can be preselected.
    if (saving)
        gtk_file_chooser_set_current_name(chooser, name);
    else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        gtk_file_chooser_set_filename(chooser, path.c_str());
    g_free(folder);
    g_free(name);
}

// Keeps the reply alive while the dialog is open; file_dialog allocates it and on_chooser_response
// frees it.
struct ChooserCall {
    std::shared_ptr<CallReply> reply;
    bool multiple;
};

// Cancelling or closing the dialog resolves the call with null rather than rejecting it. An
// accepted choice gives an array when several files were allowed, even if one was picked, and
// otherwise a single string.
void on_chooser_response(GtkDialog* dialog, int response, gpointer data) {
    std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (call->multiple) {
            result = Json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item; item = item->next) {
                result.push_back(static_cast<char*>(item->data));
                // The caller owns both the names and the list, so each name is freed here and the
                // list cells after the loop.
                g_free(item->data);
            }
            g_slist_free(names);
        } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
            result = name;
            g_free(name);
        }
    }
    // A response does not close a GTK dialog by itself, and a second one would reach the data
    // already taken over above.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    call->reply->resolve(std::move(result));
}

void file_dialog(GtkWindow* parent, const std::string& command, const Json& args,
                 std::shared_ptr<CallReply> reply) {
    bool saving = command == "dialog.save";
    // Saving names a single file, so "directory" and "multiple" are ignored for it.
    bool directory = !saving && flag_of(args, "directory");
    bool multiple = !saving && flag_of(args, "multiple");
    GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = text_of(args, "title");
    if (title.empty()) title = saving ? "Save" : "Open";
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, args);
    set_default_path(chooser, text_of(args, "defaultPath"), saving);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Signal data is a raw pointer, so ownership passes to the response handler, which wraps it in
    // a unique_ptr again.
    auto* call = new ChooserCall{std::move(reply), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), call);
    // Returns at once instead of running a nested loop; the answer comes later through the
    // handler.
    gtk_widget_show(dialog);
}

// Hands the move to the window manager, which needs the pointer's position in root coordinates,
// the button held (1, the primary one) and the time of the current event.
void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
}

}  // namespace

void run_platform_command(GtkWindow* window, const std::string& command, const Json& args,
                          std::shared_ptr<CallReply> reply) {
    // The clipboard commands come before the window check because they need no window.
    if (command == "clipboard.write_text") {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                               args["text"].get<std::string>().c_str(), -1);
        reply->resolve(nullptr);
        return;
    }
    if (command == "clipboard.read_text") {
        // The text arrives in a later callback, so the reply moves to the heap and the callback
        // deletes it; a clipboard without text resolves with null.
        auto* heap = new std::shared_ptr<CallReply>(std::move(reply));
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            [](GtkClipboard*, const char* text, gpointer data) {
                std::unique_ptr<std::shared_ptr<CallReply>> reply(
                    static_cast<std::shared_ptr<CallReply>*>(data));
                (*reply)->resolve(text ? Json(text) : Json(nullptr));
            },
            heap);
        return;
    }
    if (!window) {
        reply->reject("the window is gone");
        return;
    }
    if (command == "window.start_dragging") {
        start_dragging(window);
        reply->resolve(nullptr);
    } else if (command == "window.toggle_maximize") {
        // The state is read from GTK at each call, so a window the user maximised by other means
        // is restored correctly.
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        reply->resolve(nullptr);
    } else if (command == "dialog.open" || command == "dialog.save") {
        file_dialog(window, command, args, std::move(reply));
    } else {
        reply->reject("unknown command: " + command);
    }
}

void PageCallHost::run_platform_command(const std::string& window, const std::string& command,
                                        const Json& args, std::shared_ptr<CallReply> reply) {
    // The namespace is spelled out because the member's own name would otherwise hide the free
    // function.
    linux_backend::run_platform_command(gtk_window(window), command, args, std::move(reply));
}

}  // namespace platform::linux_backend
