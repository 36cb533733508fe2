#pragma once
// Keyboard focus for a window as it first appears. A window manager gives a new window the focus
// (or withholds it, by its own rules). With none, as under a bare X server, nothing would, and
// Return would not reach a dialog: so once the window is mapped it is presented again, which
// asks the window manager when there is one and sets the input focus directly otherwise.

#include <gtk/gtk.h>

namespace platform::linux_backend {

void focus_when_mapped(GtkWidget* window);

}  // namespace platform::linux_backend
