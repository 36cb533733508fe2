#pragma once
// A per-run file that becomes the process's standard error, with the run before it kept beside.
//
// The file can become descriptor 2 before the run is known to go ahead (a child started early
// then writes into it too): it lies under a name of its own until the run is kept, and only then
// does the rotation happen. A run that does not go ahead gives its lines back to the current file
// and leaves both names as they were, so failed attempts never cost the last good run its log.

#include <filesystem>
#include <string>

#include "platform/files/files.hpp"
#include "platform/result.hpp"

namespace platform::files {

class PendingStderr {
public:
    PendingStderr(PendingStderr&&) = default;
    PendingStderr& operator=(PendingStderr&&) = default;

    // Where the file is once kept: `folder`/`current`.
    const std::filesystem::path& path() const { return path_; }

    // The rotation: `current` becomes `previous`, and the file takes `current`'s name. When it
    // cannot take the name (a folder holds it, say), the file goes and descriptor 2 is again the
    // one the process had.
    Status keep();

    // The run did not go ahead: what the file holds is appended to `current` (or becomes it when
    // there is none), `previous` is untouched, and descriptor 2 is again the one the process had.
    // Nothing is written through a link or into anything but a regular file.
    void give_back();

private:
    friend Result<PendingStderr> open_pending_stderr(const std::filesystem::path&,
                                                     const std::string&, const std::string&);
    PendingStderr() = default;
    void restore_stderr();

    Descriptor folder_;
    Descriptor file_;      // read and write: give_back reads it back
    Descriptor original_;  // descriptor 2 as the process had it; none when it was closed
    std::string name_;     // the file's own name until it is kept
    std::string current_;
    std::string previous_;
    std::filesystem::path path_;
};

// Creates `folder` and a fresh file in it under a name nobody else made, and makes that file
// descriptor 2 (inheritable, so child processes write there too). Once, before other threads
// write to standard error.
Result<PendingStderr> open_pending_stderr(const std::filesystem::path& folder,
                                          const std::string& current, const std::string& previous);

// open_pending_stderr and keep at once. Gives the path of the new file; when a fresh file cannot
// take the name it fails and standard error stays as it was.
Result<std::filesystem::path> rotate_into_stderr(const std::filesystem::path& folder,
                                                 const std::string& current,
                                                 const std::string& previous);

}  // namespace platform::files
