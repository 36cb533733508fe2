/*
 * Steps a web view's zoom through a fixed ladder of levels when accelerator keys are pressed, and
 * writes each new level to an optional file. Setup applies the level read from that file, if it
 * parses, before the keys are connected. The key callbacks share one heap-allocated Zoom, which
 * the window's destroy signal frees. They take the present level from the view itself, so no
 * second copy of it can drift, and change it through zoom_to.
 */
#include "platform/linux/desktop/page_zoom.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files/files.hpp"
#include "platform/linux/desktop/backend_log.hpp"

namespace platform::linux_backend {
namespace {

// Must stay in ascending order: stepped takes the first match from either end, and kept_zoom_level
// uses the first and last entries as its bounds.
constexpr double levels[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr std::size_t level_count = sizeof levels / sizeof levels[0];

struct Zoom {
    WebKitWebView* view;  // not held: the window holds the view, and this lives with the window
    std::optional<std::filesystem::path> file;
};

// Failing to write is only logged, because the view already shows the new level. With no file the
// level lasts for this run.
void keep(const Zoom& zoom, double level) {
    if (!zoom.file) return;
    std::error_code ignored;
    std::filesystem::create_directories(zoom.file->parent_path(), ignored);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f\n", level);
    if (auto written = files::write_replacing(*zoom.file, text, false); !written.ok())
        log_line("error", "[Window] could not keep the zoom level: " + written.error().message);
}

// The next level up (step 1) or down (step -1) from `now`, which may lie between two levels.
double stepped(double now, int step) {
    // The 0.001 margin keeps rounding in the reported level from matching the level already shown:
    // 1.0 goes up to 1.1, and so does 1.05. At 3.0 nothing is higher, so 3.0 comes back.
    if (step > 0) {
        for (double level : levels)
            if (level > now + 0.001) return level;
        return levels[level_count - 1];
    }
    // The decrement sits in the condition, so the unsigned index runs from 12 down to 0 without
    // wrapping.
    for (std::size_t i = level_count; i-- > 0;)
        if (levels[i] < now - 0.001) return levels[i];
    return levels[0];
}

void zoom_to(Zoom* zoom, double level) {
    // At either end of the ladder stepped returns the present level, and this return then saves a
    // needless file write.
    if (std::fabs(webkit_web_view_get_zoom_level(zoom->view) - level) < 0.001) return;
    webkit_web_view_set_zoom_level(zoom->view, level);
    keep(*zoom, level);
}

gboolean zoom_in(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    auto* zoom = static_cast<Zoom*>(data);
    zoom_to(zoom, stepped(webkit_web_view_get_zoom_level(zoom->view), 1));
    // TRUE tells GTK the key was handled.
    return TRUE;
}

gboolean zoom_out(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    auto* zoom = static_cast<Zoom*>(data);
    zoom_to(zoom, stepped(webkit_web_view_get_zoom_level(zoom->view), -1));
    return TRUE;
}

gboolean zoom_reset(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    zoom_to(static_cast<Zoom*>(data), 1.0);
    return TRUE;
}

// The closure gets no destroy notifier, since seven closures share the same Zoom and each would
// free it.
void bind(GtkAccelGroup* group, const char* accelerator, GCallback action, Zoom* zoom) {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(accelerator, &key, &modifiers);
    gtk_accel_group_connect(group, key, modifiers, GtkAccelFlags(0),
                            g_cclosure_new(action, zoom, nullptr));
}

// The zoom level a kept file's text gives: a number between the lowest and the highest level.
std::optional<double> kept_zoom_level(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    double level = 0;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), level);
    // The whole text must be the number, so "1.5x" is refused. from_chars also accepts "nan",
    // which would pass both range comparisons, hence the isfinite test.
    if (fault != std::errc() || end != text.data() + text.size() || !std::isfinite(level) ||
        level < levels[0] || level > levels[level_count - 1])
        return std::nullopt;
    return level;
}

}  // namespace

void zoom_with_keys(GtkWindow* window, WebKitWebView* view,
                    std::optional<std::filesystem::path> file) {
    auto* zoom = new Zoom{view, std::move(file)};
    if (zoom->file) {
        auto text = files::read_small(*zoom->file, 64, files::Links::refuse);
        if (text.ok()) {
            if (auto level = kept_zoom_level(*text))
                webkit_web_view_set_zoom_level(view, *level);
            else
                log_line("error", "[Window] ignoring the kept zoom level: " + zoom->file->string() +
                                      " holds no zoom level");
        } else if (!files::is_missing(text.error())) {
            // A missing file is the normal first run and is not logged.
            log_line("error", "[Window] ignoring the kept zoom level: " + text.error().message);
        }
    }
    GtkAccelGroup* group = gtk_accel_group_new();
    for (const char* key : {"<Control>plus", "<Control>equal", "<Control>KP_Add"})
        bind(group, key, G_CALLBACK(zoom_in), zoom);
    for (const char* key : {"<Control>minus", "<Control>KP_Subtract"})
        bind(group, key, G_CALLBACK(zoom_out), zoom);
    for (const char* key : {"<Control>0", "<Control>KP_0"})
        bind(group, key, G_CALLBACK(zoom_reset), zoom);
    gtk_window_add_accel_group(window, group);
    // The window holds its own reference to the group by now.
    g_object_unref(group);
    g_signal_connect_swapped(window, "destroy",
                             G_CALLBACK(+[](gpointer data) { delete static_cast<Zoom*>(data); }),
                             zoom);
}

}  // namespace platform::linux_backend
