#include "platform/linux/desktop/window_placement.hpp"

#include <gdk/gdkwayland.h>

#include <memory>

#include "platform/window_state/window_state.hpp"

namespace platform::linux_backend {
namespace {

namespace ws = platform::window_state;

// Changes come in bursts while the user drags; one write after the burst is enough.
constexpr guint save_delay_ms = 400;

struct Keeper {
    GtkWindow* window;
    std::string label;
    std::filesystem::path file;
    LogLine log;
    ws::Placement normal;  // the un-maximised geometry, kept while maximised or full screen
    bool maximized = false;
    bool fullscreen = false;
    guint pending = 0;
};

const char* const keeper_key = "varnex-placement";

// A Wayland compositor places windows itself and tells a client nothing of where: what GTK
// reports there is made up, and a move is ignored. Only size and states are kept.
bool has_positions(GtkWindow* window) {
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

std::vector<ws::Rect> work_areas(GtkWindow* window) {
    std::vector<ws::Rect> areas;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    int count = gdk_display_get_n_monitors(display);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        ws::Rect rect{area.x, area.y, area.width, area.height};
        if (monitor == primary)
            areas.insert(areas.begin(), rect);
        else
            areas.push_back(rect);
    }
    return areas;
}

// From signal handlers and timeouts: nothing may escape into GTK.
void save(Keeper* keeper) noexcept {
    if (keeper->pending) {
        g_source_remove(keeper->pending);
        keeper->pending = 0;
    }
    try {
        // Other windows' entries stay; a damaged file was reported when it was loaded.
        ws::States states;
        auto loaded = ws::load(keeper->file);
        const bool was_read = loaded.ok();
        if (was_read) states = std::move(loaded).value();
        ws::Placement placement = keeper->normal;
        placement.maximized = keeper->maximized;
        placement.fullscreen = keeper->fullscreen;
        // The exit and the window's end save again what the last change saved: no write then.
        if (auto kept = states.find(keeper->label);
            was_read && kept != states.end() && kept->second == placement)
            return;
        states[keeper->label] = placement;
        if (auto saved = ws::save(keeper->file, states); !saved.ok() && keeper->log)
            keeper->log("error",
                        "[Window] could not save the window state: " + saved.error().message);
    } catch (...) {
        // Out of memory while building a few lines: this save is lost, the next may succeed.
    }
}

void schedule_save(Keeper* keeper) {
    if (keeper->pending) g_source_remove(keeper->pending);
    keeper->pending = g_timeout_add(
        save_delay_ms,
        [](gpointer data) -> gboolean {
            auto* keeper = static_cast<Keeper*>(data);
            keeper->pending = 0;
            save(keeper);
            return G_SOURCE_REMOVE;
        },
        keeper);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    // On Wayland the maximised size arrives before the window-state event: ask the window.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    bool sized_by_state = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    if (!keeper->maximized && !keeper->fullscreen && !sized_by_state) {
        GtkWindow* window = GTK_WINDOW(widget);
        gtk_window_get_size(window, &keeper->normal.width, &keeper->normal.height);
        keeper->normal.has_position = has_positions(window);
        if (keeper->normal.has_position)
            gtk_window_get_position(window, &keeper->normal.x, &keeper->normal.y);
    }
    schedule_save(keeper);
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    keeper->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    keeper->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    schedule_save(keeper);
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) { save(static_cast<Keeper*>(data)); }

}  // namespace

void keep_placement(GtkWindow* window, std::string label, std::filesystem::path file, int min_width,
                    int min_height, LogLine log) {
    auto* keeper = new Keeper{window, std::move(label), std::move(file), std::move(log)};
    gtk_window_get_default_size(window, &keeper->normal.width, &keeper->normal.height);

    auto loaded = ws::load(keeper->file);
    if (!loaded.ok()) {
        if (keeper->log)
            keeper->log("error",
                        "[Window] ignoring the saved window state: " + loaded.error().message);
    } else if (auto it = loaded->find(keeper->label); it != loaded->end()) {
        ws::Placement placement =
            ws::fit_to_screens(it->second, work_areas(window), min_width, min_height);
        if (!has_positions(window)) placement.has_position = false;
        keeper->normal = placement;
        keeper->normal.maximized = keeper->normal.fullscreen = false;
        gtk_window_set_default_size(window, placement.width, placement.height);
        if (placement.has_position) gtk_window_move(window, placement.x, placement.y);
        if (placement.maximized) gtk_window_maximize(window);
        if (placement.fullscreen) gtk_window_fullscreen(window);
    }

    g_object_set_data_full(G_OBJECT(window), keeper_key, keeper, [](gpointer data) {
        auto* keeper = static_cast<Keeper*>(data);
        if (keeper->pending) g_source_remove(keeper->pending);
        delete keeper;
    });
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), keeper);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), keeper);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), keeper);
}

void save_placement_now(GtkWindow* window) {
    if (auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), keeper_key)))
        save(keeper);
}

}  // namespace platform::linux_backend
