#pragma once
// Reading and writing the shell's own small files when anybody may have put something else in
// their place: a FIFO, a device, a folder, a symlink, a huge or a growing file.
//
// Reading opens without blocking (a FIFO with no writer would hang the reader for ever), takes
// only a regular file, and reads at most a cap. Writing never goes through a name that someone
// else controls: a fresh temporary file is created exclusively beside the target and renamed
// over it, so a symlink planted at the target or at the temporary name is never followed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/os_error.hpp"
#include "platform/result.hpp"

namespace platform::files {

// Whether a symlink at the last component of a path is followed. The user's own settings file
// is often a link kept by a dotfile manager; the shell's own state files never are.
enum class Links { refuse, follow };

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// A regular file opened for reading, never blocking on a FIFO or a device. The error's code is
// the errno value (ENOENT for a missing file, so callers can stay quiet about that one).
Result<Descriptor> open_regular(const std::filesystem::path& file, Links links);

// The whole of a regular file of at most `limit` bytes. A larger file, or one that grows past
// the cap while it is read, is refused rather than cut.
Result<std::string> read_small(const std::filesystem::path& file, std::size_t limit, Links links);

// Replaces the target's content atomically: a reader sees the old bytes or the new, never half.
// With `durable` the bytes and the rename are on disk before it returns.
Status write_replacing(const std::filesystem::path& target, std::string_view bytes,
                       bool durable = true);

// A new, empty file in `folder` that has no name: nobody else can open, replace or rewrite it,
// and it is gone when the descriptor closes. Opened for reading and writing.
Result<Descriptor> unnamed_file(const std::filesystem::path& folder);

// True when the error says the file is not there at all.
bool is_missing(const Error& error);

// Removes the name of a file (or of a link, never its target); folders are left alone. False when
// nothing was removed.
bool remove_file(const std::filesystem::path& file);

// Whether this process may create and remove names in `folder`.
bool may_write(const std::filesystem::path& folder);

}  // namespace platform::files
