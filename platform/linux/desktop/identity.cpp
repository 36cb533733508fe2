#include "platform/linux/desktop/identity.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>
#include <system_error>

namespace platform::linux_backend {
namespace {

// The sizes put into every window's icon list. GDK stops filling the X11 icon property at the
// first icon that would take it past its limit, which a 256 one always does, so the list ends
// below that: the window manager scales from these, and the larger files serve the desktop
// entry and the About panel.
constexpr int window_icon_sizes[] = {16, 24, 32, 48, 64, 128};

#ifdef GDK_WINDOWING_WAYLAND
// GTK 3 gives a new Wayland toplevel the program name as its app id, when the shell surface is
// made as the window maps; setting the id before that is lost. So every toplevel that maps,
// dialogs included, is given the bundle id right then.
gboolean give_app_id(GSignalInvocationHint*, guint, const GValue* parameters, gpointer id) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&parameters[0]));
    if (GTK_IS_WINDOW(widget)) {
        GdkWindow* surface = gtk_widget_get_window(widget);
        if (surface && GDK_IS_WAYLAND_WINDOW(surface))
            gdk_wayland_window_set_application_id(surface, static_cast<const char*>(id));
    }
    return TRUE;  // stays for every later window
}
#endif

}  // namespace

void set_program_identity(const app_record::Record& record) {
    g_set_prgname(record.product_name.c_str());
    g_set_application_name(record.product_name.c_str());
}

std::optional<std::filesystem::path> bundle_icon_folder(const std::filesystem::path& executable) {
    auto macos = executable.parent_path();
    auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    auto icons = contents / "Resources" / "icons";
    std::error_code error;
    if (!std::filesystem::is_directory(icons, error)) return std::nullopt;
    return icons;
}

void use_application_identity(const app_record::Record& record,
                              const std::optional<std::filesystem::path>& executable) {
#ifdef GDK_WINDOWING_WAYLAND
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, give_app_id,
                               g_strdup(record.bundle_id.c_str()), g_free);
#endif
    if (auto folder = executable ? bundle_icon_folder(*executable) : std::nullopt) {
        // Searched after the user's and the system's themes: an installed copy's icon is the
        // same file, and a bundle run from anywhere else still finds its own.
        if (GtkIconTheme* default_theme = gtk_icon_theme_get_default())
            gtk_icon_theme_append_search_path(default_theme, folder->c_str());
    }
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    GList* icons = nullptr;
    for (int size : window_icon_sizes) {
        GdkPixbuf* icon = theme ? gtk_icon_theme_load_icon(theme, record.icon_name.c_str(), size,
                                                           GTK_ICON_LOOKUP_FORCE_SIZE, nullptr)
                                : nullptr;
        if (icon) icons = g_list_append(icons, icon);
    }
    if (icons) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    } else {
        gtk_window_set_default_icon_name(record.icon_name.c_str());  // a theme may gain it later
    }
}

}  // namespace platform::linux_backend
