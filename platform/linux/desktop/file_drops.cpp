#include "platform/linux/desktop/file_drops.hpp"

#include <sstream>
#include <utility>

namespace platform::linux_backend {
namespace {

// The web view takes the drag as well (the page's own drag events and file inputs see it, as in
// a browser): these handlers only watch. They run before the view's own, never stop a signal and
// never ask for data or answer the drag themselves; the view asks for the file list (with its
// other types) when the drag enters, and the answer passes through here on its way to the view.
struct DropState {
    DragReport report;
    GdkDragContext* context = nullptr;  // the drag being tracked, not owned
    bool entered = false;
    bool dropping = false;
    std::vector<std::string> paths;
    double x = 0, y = 0;  // physical pixels
    guint leave_pending = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Only drags from outside this program that carry a file list are reported.
bool is_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next)
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list()) return true;
    return false;
}

void remember_position(DropState* state, GtkWidget* widget, int x, int y) {
    int scale = gtk_widget_get_scale_factor(widget);
    state->x = double(x) * scale;
    state->y = double(y) * scale;
}

void send(DropState* state, platform::WindowEvent event) { state->report(event); }

void cancel_leave(DropState* state) {
    if (state->leave_pending) {
        g_source_remove(state->leave_pending);
        state->leave_pending = 0;
    }
}

void finish_gesture(DropState* state) {
    state->context = nullptr;
    state->entered = state->dropping = false;
    state->paths.clear();
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!is_file_drag(context)) return FALSE;
    cancel_leave(state);
    if (state->context != context) {
        finish_gesture(state);
        state->context = context;
    }
    remember_position(state, widget, x, y);
    // "enter" waits for the paths, which arrive in drag-data-received.
    if (state->entered) send(state, platform::DragOver{state->x, state->y});
    return FALSE;
}

// GTK sends drag-leave right before drag-drop, so the leave report waits for the next turn of
// the loop and is dropped when a drop follows.
gboolean on_leave_later(gpointer data) {
    auto* state = static_cast<DropState*>(data);
    state->leave_pending = 0;
    if (state->entered && !state->dropping) send(state, platform::DragLeave{});
    if (!state->dropping) finish_gesture(state);
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (state->context != context) return;
    cancel_leave(state);
    state->leave_pending = g_idle_add(on_leave_later, state);
}

void report_drop(DropState* state) {
    if (!state->entered) send(state, platform::DragEnter{state->paths, state->x, state->y});
    send(state, platform::DragDrop{std::move(state->paths), state->x, state->y});
    finish_gesture(state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!is_file_drag(context)) return FALSE;
    cancel_leave(state);
    if (state->context != context) {
        finish_gesture(state);
        state->context = context;
    }
    state->dropping = true;
    remember_position(state, widget, x, y);
    if (state->entered) report_drop(state);  // else once the paths arrive
    return FALSE;
}

void on_data(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* selection, guint,
             guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (state->context != context || state->entered || !is_file_drag(context) ||
        gtk_selection_data_get_target(selection) != uri_list())
        return;
    std::string text;
    if (gtk_selection_data_get_length(selection) > 0) {
        const guchar* bytes = gtk_selection_data_get_data(selection);
        text.assign(reinterpret_cast<const char*>(bytes), gtk_selection_data_get_length(selection));
    }
    state->paths = paths_of_uri_list(text);
    if (state->dropping) {
        report_drop(state);
        return;
    }
    state->entered = true;
    send(state, platform::DragEnter{state->paths, state->x, state->y});
}

}  // namespace

std::vector<std::string> paths_of_uri_list(const std::string& uri_list) {
    std::vector<std::string> paths;
    std::istringstream lines(uri_list);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char* host = nullptr;
        char* path = g_filename_from_uri(line.c_str(), &host, nullptr);
        bool local = path && (!host || !*host || g_strcmp0(host, "localhost") == 0);
        if (local) paths.emplace_back(path);
        g_free(path);
        g_free(host);
    }
    return paths;
}

void take_file_drops(WebKitWebView* view, DragReport report) {
    auto* state = new DropState{std::move(report)};
    GtkWidget* widget = GTK_WIDGET(view);
    g_object_set_data_full(G_OBJECT(view), "varnex-drops", state, [](gpointer data) {
        auto* state = static_cast<DropState*>(data);
        if (state->leave_pending) g_source_remove(state->leave_pending);
        delete state;
    });
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace platform::linux_backend
