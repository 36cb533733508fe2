#pragma once
// Saved window placement: size, position, maximised and full-screen state per window label, in
// one JSON file. Visibility and decorations are never part of it. The file is written beside its
// final name and renamed, so a crash of the program leaves the old file or the new one, never a
// torn one, and a failed write leaves the old file. It is not synced: a placement is not worth
// the wait (a sync on a busy disk can hold a close up for a second). A power cut or a system
// crash soon after a save may therefore lose the latest placement, or on some file systems leave
// an empty file, which loads as damaged: the windows then open at their defaults.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::window_state {

struct Placement {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool has_position = false;
    bool maximized = false;
    bool fullscreen = false;

    bool operator==(const Placement&) const = default;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

using States = std::map<std::string, Placement>;

// Reads the file; safe on the main thread, since it never blocks and reads at most 64 KiB. A
// missing file gives no states. Anything but a small regular file (a symlink, FIFO, device or
// folder) or one that does not hold well-formed placements gives an Error naming the file and
// the fault (the caller logs it and goes on with the defaults).
Result<States> load(const std::filesystem::path& file);

// Writes all states atomically: temporary file beside the target, then a rename over it (no
// sync). Whatever is at the target's name is replaced, never followed.
Status save(const std::filesystem::path& file, const States& states);

// Brings a placement back onto the screens when it no longer fits them: a window whose title
// area is not on any work area moves onto the first one, and one larger than that work area
// shrinks to it (never below the minimum).
Placement fit_to_screens(Placement placement, const std::vector<Rect>& work_areas, int min_width,
                         int min_height);

}  // namespace platform::window_state
