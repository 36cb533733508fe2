#pragma once
// Who sees a key first: the page, as in a browser. GTK's own order gives the window's
// accelerators every key before the focused widget, so a terminal or an editor in the page would
// never get Ctrl+K or Ctrl+W. With this, a key goes to the web view first; only when the page
// lets it pass (its keydown handler does not call preventDefault) do the menu's accelerators,
// the mnemonics and the window's key bindings get it, as GTK would have given it to them.
//
// The shell keeps a few keys for itself, as browsers keep theirs: those in an accelerator group
// marked as the shell's (Quit and Close Window, the developer tools' keys) act at once, and the
// page never sees them.
//
// Main thread only, once per window.

#include <gtk/gtk.h>

namespace platform::linux_backend {

void let_the_page_see_keys_first(GtkWindow* window);

// Marks `group` as holding keys that act before the page sees them.
void mark_as_shell_keys(GtkAccelGroup* group);

}  // namespace platform::linux_backend
