#pragma once
// A library's own account of a failure, as text. libarchive leaves its error string null where it
// recorded no error (a tar cut short inside a pax header), and a std::string built from a null
// pointer throws or crashes: every message taken from a library goes through here.

#include <string>

namespace platform::updater {

inline std::string library_text(const char* message) {
    if (!message || !*message) return "no reason given";
    return message;
}

}  // namespace platform::updater
