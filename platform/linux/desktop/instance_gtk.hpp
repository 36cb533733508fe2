#pragma once
// The single-instance guard: GtkApplication's uniqueness on the session bus, keyed by the bundle
// identifier. The first copy owns the bus name; a later copy finds it taken before the toolkit
// loads (instance_claim.cpp), sends Activate (no reply awaited) and exits. Registration here
// decides only when the bus could not be asked then: a later copy registers, finds itself
// remote, hands over and exits without building anything.
//
// Without a session bus GLib registers the application anyway, as its own first instance: the
// run goes on unguarded rather than failing.

#include <gtk/gtk.h>

#include <string>

#include "platform/result.hpp"

namespace platform::linux_backend {

// A GtkApplication that remembers the working folder each activation carried. `unique` false
// gives one copy per launch (development runs). `replace`: its registration takes the name from
// the claim this process made before the toolkit loaded (instance_claim.cpp), which allows that.
GtkApplication* new_application(const std::string& id, bool unique, bool replace);

// The working folder of the activation being emitted (the other launch's, for a second launch);
// empty when the activation carried none. Main thread.
std::string activation_folder(GtkApplication* application);

enum class Standing {
    First,   // owns the name, or there is no session bus: runs as the one copy
    Second,  // registered as a remote of the first
    Busy,    // the first holds the name but does not answer (its loop is blocked in start-up)
};

// Registers on the session bus. Main thread, before the loop. A second copy asks the first for
// its actions while registering and would wait as long as the first's loop is blocked; after a
// short while it stops asking, and a name that has an owner makes it Busy.
Result<Standing> register_instance(GtkApplication* application);

// A second copy's whole run: Activate to the first, which it handles when its loop turns; no
// reply is awaited. Returns the exit status.
int hand_over(GtkApplication* application, Standing standing);

// Gives the bus name back, so a launch from now on becomes the first copy. Main thread; a
// no-op for a remote or an unguarded application.
void release_bus_name(GtkApplication* application);

}  // namespace platform::linux_backend
