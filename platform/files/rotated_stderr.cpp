#include "platform/files/rotated_stderr.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files/files.hpp"
#include "platform/files/os_error.hpp"

namespace platform::files {

namespace {

Error os_fault(int number) { return Error{numbered_os_error(number), number}; }

// A new, empty file in the folder under a name nobody else made: O_EXCL never opens what is
// already there, a link included. 0666 before the umask.
Result<std::pair<Descriptor, std::string>> create_fresh(int folder, std::string_view current) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(current) + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(attempt) + ".new";
        Descriptor fd{::openat(folder, name.c_str(),
                               O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666)};
        if (fd) return std::pair{std::move(fd), std::move(name)};
        if (errno != EEXIST) return os_fault(errno);
    }
    return os_fault(EEXIST);
}

}  // namespace

// The file is never opened by its name: whatever lies at `current` (a link to someone's file, a
// FIFO, a folder) is moved aside or replaced, never written through. A fresh file is made first
// and renamed into place after the rotation; if it cannot take the name, nothing changes.
Result<std::filesystem::path> rotate_into_stderr(const std::filesystem::path& folder,
                                                 const std::string& current,
                                                 const std::string& previous) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // 0777 before the umask
    if (ec) return os_fault(ec.value());
    // Parent folders may be the user's links; every name below is taken relative to this one
    // descriptor, so the folder cannot change between the steps.
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!dir) return os_fault(errno);
    // With descriptor 2 closed at launch the folder would take its number, and the dup2 below
    // would then close the folder and leave the log on a closed descriptor.
    if (dir.get() <= STDERR_FILENO) dir = Descriptor{::fcntl(dir.get(), F_DUPFD_CLOEXEC, 3)};
    if (!dir) return os_fault(errno);

    auto fresh = create_fresh(dir.get(), current);
    if (!fresh) return fresh.error();
    auto& [file, name] = *fresh;
    // rename moves a link itself, never its target. No current file yet on a first run: fine. Any
    // other failure leaves the current name to be replaced by the fresh file below.
    ::renameat(dir.get(), current.c_str(), dir.get(), previous.c_str());
    if (::renameat(dir.get(), name.c_str(), dir.get(), current.c_str()) != 0) {
        int error = errno;  // a folder at the name stays; standard error stays as it was
        ::unlinkat(dir.get(), name.c_str(), 0);
        return os_fault(error);
    }

    auto path = folder / current;
    if (file.get() == STDERR_FILENO) {
        // Descriptor 2 was closed at launch and openat reused it: keep it, but inheritable.
        ::fcntl(file.release(), F_SETFD, 0);
        return path;
    }
    // dup2 leaves the new descriptor 2 without close-on-exec, so the engine inherits it.
    if (::dup2(file.get(), STDERR_FILENO) < 0) return os_fault(errno);
    return path;
}

}  // namespace platform::files
