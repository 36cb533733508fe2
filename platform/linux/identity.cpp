#include "platform/linux/identity.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>
#include <system_error>

namespace platform::linux_backend {
namespace {

#ifdef GDK_WINDOWING_WAYLAND
void give_app_id(GtkWidget* window, gpointer application) {
    GdkWindow* surface = gtk_widget_get_window(window);
    const char* id = g_application_get_application_id(G_APPLICATION(application));
    if (surface && id && GDK_IS_WAYLAND_WINDOW(surface))
        gdk_wayland_window_set_application_id(surface, id);
}

void on_window_added(GtkApplication* application, GtkWindow* window, gpointer) {
    // A realized window gets it now; the others when they are realized, before they are mapped.
    if (gtk_widget_get_realized(GTK_WIDGET(window))) give_app_id(GTK_WIDGET(window), application);
    g_signal_connect(window, "realize", G_CALLBACK(give_app_id), application);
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

void use_application_identity(GtkApplication* application, const app_record::Record& record,
                              const std::optional<std::filesystem::path>& executable) {
#ifdef GDK_WINDOWING_WAYLAND
    g_signal_connect(application, "window-added", G_CALLBACK(on_window_added), nullptr);
#else
    (void)application;
#endif
    if (auto folder = executable ? bundle_icon_folder(*executable) : std::nullopt) {
        // Searched after the user's and the system's themes: an installed copy's icon is the
        // same file, and a bundle run from anywhere else still finds its own.
        if (GtkIconTheme* theme = gtk_icon_theme_get_default())
            gtk_icon_theme_append_search_path(theme, folder->c_str());
    }
    gtk_window_set_default_icon_name(record.icon_name.c_str());
}

}  // namespace platform::linux_backend
