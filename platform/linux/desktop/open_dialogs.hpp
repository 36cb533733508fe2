#pragma once
// Dialogs at the end of the run. Once a quit goes ahead nothing on screen may hold it up or
// outlast it: every dialog of the process (the shell's message dialogs, file choosers and their
// replace questions, dialogs GTK opened on the shell's behalf) is destroyed. A message dialog
// dismissed this way delivers no choice: the person made none, and the run is ending anyway.
// A chooser reports a cancel, so a download it asked about is cancelled.
//
// Main thread only.

#include <gtk/gtk.h>

namespace platform::linux_backend {

void dismiss_open_dialogs();

// True for a dialog that dismiss_open_dialogs destroyed.
bool dismissed_at_quit(GtkWidget* dialog);

}  // namespace platform::linux_backend
