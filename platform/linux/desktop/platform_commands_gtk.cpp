// The platform's own page commands: window dragging and maximising, file dialogs, clipboard text.
// They run on the main thread; a dialog answers its call when the user is done with it, and
// file dialogs take turns with the window's other file questions (question_turns.hpp). Their
// arguments have passed the bridge's rules (platform/page_calls/argument_rules.hpp) when they get
// here.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/desktop/calls_gtk.hpp"
#include "platform/linux/desktop/file_chooser.hpp"
#include "platform/linux/desktop/question_turns.hpp"

namespace platform::linux_backend {
namespace {

// A missing key and a value of another type both give an empty string, which the callers here
// treat as not given.
std::string text_of(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts: the number 1 or the string "true" gives false.
bool flag_of(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// {name, extensions: [..]} entries, as the argument rules admitted them.
void add_filters(GtkFileChooser* chooser, const Json& args) {
    auto it = args.find("filters");
    if (it == args.end() || it->is_null()) return;
    // The entries are const, and reading a missing key from const JSON is undefined, so "name" and
    // "extensions" must have been checked before this point.
    for (const auto& entry : *it) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry["name"].get<std::string>().c_str());
        for (const auto& extension : entry["extensions"]) {
            std::string ext = extension.get<std::string>();
            // "png" becomes "*.png". A lone "*" stays as it is, because "*.*" would leave out
            // names without a dot.
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        }
        // The chooser takes over the new filter's floating reference, so nothing is released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// An existing folder is simply opened. Otherwise the path is split: saving with "/data/new.txt"
// opens /data and suggests new.txt, even if no such file exists yet. Opening with the same path
// selects the file only if it exists, and otherwise just shows /data.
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
    // GTK allows a typed-in name only in the save and create-folder modes, so opening has to
    // select a real file instead.
    if (saving)
        gtk_file_chooser_set_current_name(chooser, name);
    else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        gtk_file_chooser_set_filename(chooser, path.c_str());
    g_free(folder);
    g_free(name);
}

// The shape follows the request and not the number of files: with `multiple` a single choice is
// still an array of one. Without it the result is a string, or null when the chooser has no local
// file name.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
    if (multiple) {
        Json result = Json::array();
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = names; item; item = item->next) {
            // The JSON value copies the text, so the string can be freed right after. The list's
            // own nodes are freed once the loop is done.
            result.push_back(static_cast<char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(names);
        return result;
    }
    Json result = nullptr;
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
        result = name;
        g_free(name);
    }
    return result;
}

// Holds its own copy of the arguments, because the question may wait for its turn long after the
// call that brought them has returned.
struct FileQuestion {
    Json args;
    std::string title;
    GtkFileChooserAction action;
    bool multiple;
};

void ask_file_question(const FileQuestion& question, GtkWindow* window,
                       const std::shared_ptr<CallReply>& reply, std::function<void()> over) {
    bool saving = question.action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget* dialog =
        new_file_chooser(window, question.title, question.action, saving ? "_Save" : "_Open");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, question.multiple);
    add_filters(chooser, question.args);
    set_default_path(chooser, text_of(question.args, "defaultPath"), saving);
    // Copied out of `question`, which belongs to the Turn: next() lets go of that Turn once asking
    // has returned, while the dialog's callback may come much later.
    bool multiple = question.multiple;
    ask_file(dialog, [reply, multiple, over = std::move(over)](GtkFileChooser* accepted) {
        // A null chooser means the dialog was dismissed, and the page gets null. The reply goes
        // out before over(), which may put up the next question at once.
        reply->resolve(accepted ? chosen_files(accepted, multiple) : Json(nullptr));
        over();
    });
}

// Saving takes precedence: "directory" and "multiple" are ignored for dialog.save, so it asks for
// one file name whatever else the arguments hold.
void file_dialog(GtkWindow* parent, const std::string& command, const Json& args,
                 std::shared_ptr<CallReply> reply) {
    bool saving = command == "dialog.save";
    bool directory = !saving && flag_of(args, "directory");
    FileQuestion question{args, text_of(args, "title"),
                          saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                          : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN,
                          !saving && flag_of(args, "multiple")};
    if (question.title.empty()) question.title = saving ? "Save" : "Open";
    // One file question at a time in the window: this one may wait for the ones before it.
    Turn turn;
    // The subject stays empty, so a dialog the page asks for again after its renderer ended is not
    // taken for a repeat. The captures are copies because this function returns before a waiting
    // turn runs.
    turn.ask = [question, reply](GtkWindow* window, std::function<void()> over) {
        ask_file_question(question, window, reply, std::move(over));
    };
    // A question dropped unasked looks like a cancelled one to the page: it gets null, without the
    // reason.
    turn.drop = [reply](const char*) { reply->resolve(nullptr); };
    take_turn(parent, std::move(turn));
}

// The window manager does the move. It needs the pointer's position in root coordinates and the
// button being held, here 1, the primary one.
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
    // The clipboard commands come before the window check because they need no window and still
    // work when it is null.
    if (command == "clipboard.write_text") {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                               args["text"].get<std::string>().c_str(), -1);
        reply->resolve(nullptr);
        return;
    }
    if (command == "clipboard.read_text") {
        // GTK's callback carries a single plain pointer, so the shared reply moves to the heap.
        // The callback takes it back into a unique_ptr, which frees it even if resolving throws.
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
    // The qualifier is needed: inside this member the bare name would find the member itself and
    // hide the free function.
    linux_backend::run_platform_command(gtk_window(window), command, args, std::move(reply));
}

}  // namespace platform::linux_backend
