#pragma once
// Who the application is to the desktop, taken from the application record.
//
// - Program name: the record's product name. GTK derives the X11 class (WM_CLASS "Varnex",
//   "Varnex", which the desktop entry's StartupWMClass names) and the application's name on the
//   accessibility bus from it, so it is set before the toolkit opens the display.
// - Wayland app id: the bundle id, which is also the desktop entry's file name, so a compositor
//   finds the entry (and its icon) for the window. GTK 3 would send the program name (the
//   GtkApplication's id only reaches GNOME's own gtk_shell protocol), so every toplevel is given
//   the bundle id as it maps.
// - Icon: the icon named by the bundle id, from the bundle's Contents/Resources/icons (a hicolor
//   tree) or, for an installed copy, from the user's or the system's icon theme. It is the
//   default icon of every window, dialogs included, and the About panel's logo.
//
// Main thread only.

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "app-record/record.hpp"

namespace platform::linux_backend {

// Before the GtkApplication exists.
void set_program_identity(const app_record::Record& record);

// Once the toolkit has started (the display is open), before any window is built.
void use_application_identity(const app_record::Record& record,
                              const std::optional<std::filesystem::path>& executable);

// The bundle's icon folder for an executable in <bundle>/Contents/MacOS, if it is there.
std::optional<std::filesystem::path> bundle_icon_folder(const std::filesystem::path& executable);

}  // namespace platform::linux_backend
