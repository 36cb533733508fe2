#pragma once
// The shell's own folders take a relative XDG base-directory value from the working folder
// (xdg_base.hpp). GLib hands such a value on unchanged to every library that asks (WebKit's
// storage and caches, the spelling dictionaries' word lists), and each would resolve it against
// whatever the working folder is when it asks. So before the toolkit starts, a relative value
// in the process's environment is replaced by the same folder made absolute, and every reader
// names one folder. The engine is launched with the environment the program started with, so
// it sees the values as they were.
//
// Call it while no other thread runs (setenv beside a reader is unsafe).

namespace platform::linux_backend {

void make_xdg_folders_absolute();

}  // namespace platform::linux_backend
