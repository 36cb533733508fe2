#pragma once
// Save and open choosers that never run a loop of their own. GTK's own question before replacing
// a file (do-overwrite-confirmation) runs gtk_dialog_run, a nested main loop: while it is up the
// application's loop cannot end, so a quit the page allowed would wait for the person. Here the
// replace question is a message dialog like any other, answered later: Replace gives the chosen
// file, Cancel goes back to the chooser.
//
// Main thread only. `chosen` is called exactly once: with the chooser still alive when the person
// accepted (read the chosen files from it; the chooser is destroyed right after), or with null
// when the chooser was cancelled, closed or destroyed (its window went, or the application quit).

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform::linux_backend {

// A modal chooser over `parent` (destroyed with it), not yet shown. `accept` labels the button
// that accepts ("_Save", "_Open").
GtkWidget* new_file_chooser(GtkWindow* parent, const std::string& title,
                            GtkFileChooserAction action, const char* accept);

// Shows `chooser` and reports its outcome once.
void ask_file(GtkWidget* chooser, std::function<void(GtkFileChooser* accepted)> chosen);

}  // namespace platform::linux_backend
