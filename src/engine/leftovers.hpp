#pragma once
// What an engine can leave behind: processes still in its process group, and processes anywhere
// that hold one of its pipes (a helper that detached with them, a wrapper's real engine). Found
// through /proc: a process's stat gives its state and group, its fd folder its open files, a
// pipe showing as "pipe:[inode]". Processes of other users cannot be looked into and are not
// found.
//
// The group is trusted only while the engine is unreaped: its pid, and so its group id, cannot
// be taken by another process before then.
//
// Only processes started since the engine are looked into for its pipes: the pipes are made for
// the launch and reach no other process but through the engine, and a process that was running
// before is never the stop's to end. That keeps the scan short on a busy machine, where reading
// the descriptors of every process costs milliseconds at each exit.

#include <sys/types.h>

#include <optional>
#include <vector>

#include "src/engine/engine.hpp"

namespace varnex::engine {

// Living processes other than this one and `engine`: those in `group` (when given) and those
// started at or after `since` (clock ticks after boot, as /proc gives start times) with a
// descriptor on either pipe.
std::vector<pid_t> engine_leftovers(std::optional<pid_t> group, const EnginePipes& pipes,
                                    pid_t engine, unsigned long long since);

// When `pid` started, in clock ticks after boot; readable while it is unreaped.
std::optional<unsigned long long> start_time(pid_t pid);

}  // namespace varnex::engine
