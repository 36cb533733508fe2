#pragma once
// The single-instance guard: GtkApplication's uniqueness on the session bus, keyed by the bundle
// identifier. The first copy owns the bus name; a later copy registers, finds itself remote,
// sends Activate (no reply awaited) and exits without building anything.
//
// Without a session bus GLib registers the application anyway, as its own first instance: the
// run goes on unguarded rather than failing.

#include <gtk/gtk.h>

#include <string>

#include "platform/result.hpp"

namespace platform::linux_backend {

// A GtkApplication that remembers the working folder each activation carried. `unique` false
// gives one copy per launch (development runs).
GtkApplication* new_application(const std::string& id, bool unique);

// The working folder of the activation being emitted (the other launch's, for a second launch);
// empty when the activation carried none. Main thread.
std::string activation_folder(GtkApplication* application);

// Registers on the session bus. Main thread, before the loop.
Status register_instance(GtkApplication* application);

// A second copy: hands over to the first (Activate) and makes sure the message has left.
void hand_over(GtkApplication* application);

// Gives the bus name back, so a launch from now on becomes the first copy. Main thread; a
// no-op for a remote or an unguarded application.
void release_bus_name(GtkApplication* application);

}  // namespace platform::linux_backend
