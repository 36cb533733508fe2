#pragma once
// Showing a window and giving it the keyboard focus, kept apart: a second launch asks for focus
// only, and a window that is not on screen stays off it; a close request shows the window first.
// gtk_window_present does both at once (it maps the window), so neither uses it on its own.
//
// Keyboard focus for a window as it first appears: a window manager gives a new window the focus
// (or withholds it, by its own rules). With none, as under a bare X server, nothing would, and
// Return would not reach a dialog: so once the window is mapped it is presented again, which
// asks the window manager when there is one and sets the input focus directly otherwise.
//
// Main thread only.

#include <gtk/gtk.h>

namespace platform::linux_backend {

// Puts the window on screen (again, when something took it off), without asking for focus.
void show_window(GtkWindow* window);

// Asks for the keyboard focus for a window on screen; a window off screen is left as it is.
void focus_window(GtkWindow* window);

void focus_when_mapped(GtkWidget* window);

}  // namespace platform::linux_backend
