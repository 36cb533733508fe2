#include "platform/files/rotated_stderr.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/os_error.hpp"

namespace platform::files {

namespace {

// A new, empty file in the folder under a name nobody else made: O_EXCL never opens what is
// already there, a link included. 0666 before the umask.
Result<std::pair<Descriptor, std::string>> create_fresh(int folder, std::string_view current) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(current) + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(attempt) + ".new";
        Descriptor fd{::openat(folder, name.c_str(),
                               O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0666)};
        if (fd) return std::pair{std::move(fd), std::move(name)};
        if (errno != EEXIST) return numbered_os_fault(errno);
    }
    return numbered_os_fault(EEXIST);
}

// Files of starts that were killed before they were kept or given back ("<current>.<pid>-<n>.new"
// whose process is gone): nothing else would ever remove them.
void remove_stale(int folder, std::string_view current) {
    int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 3);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return;
    }
    const std::string prefix = std::string(current) + ".";
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 4) != ".new")
            continue;
        auto rest = name.substr(prefix.size());
        auto dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0) continue;
        pid_t pid = 0;
        for (char c : rest.substr(0, dash)) {
            if (c < '0' || c > '9' || pid > 100'000'000) {
                pid = -1;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
    }
    ::closedir(dir);
    for (auto& name : stale) ::unlinkat(folder, name.c_str(), 0);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Appends what `from` holds, from its start, to `to`.
void copy_all(int from, int to) {
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return;
        at += n;
    }
}

}  // namespace

// The file is never opened by its name: whatever lies at `current` (a link to someone's file, a
// FIFO, a folder) is moved aside or replaced, never written through.
Result<PendingStderr> open_pending_stderr(const std::filesystem::path& folder,
                                          const std::string& current, const std::string& previous) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // 0777 before the umask
    if (ec) return numbered_os_fault(ec.value());
    PendingStderr pending;
    // Parent folders may be the user's links; every name below is taken relative to this one
    // descriptor, so the folder cannot change between the steps.
    pending.folder_ = Descriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!pending.folder_) return numbered_os_fault(errno);
    // With descriptor 2 closed at launch the folder would take its number, and the dup2 below
    // would then close the folder and leave the log on a closed descriptor.
    if (pending.folder_.get() <= STDERR_FILENO)
        pending.folder_ = Descriptor{::fcntl(pending.folder_.get(), F_DUPFD_CLOEXEC, 3)};
    if (!pending.folder_) return numbered_os_fault(errno);
    remove_stale(pending.folder_.get(), current);
    if (::fcntl(STDERR_FILENO, F_GETFD) != -1)
        pending.original_ = Descriptor{::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)};

    auto fresh = create_fresh(pending.folder_.get(), current);
    if (!fresh) return fresh.error();
    pending.file_ = std::move(fresh->first);
    pending.name_ = std::move(fresh->second);
    pending.current_ = current;
    pending.previous_ = previous;
    pending.path_ = folder / current;

    if (pending.file_.get() == STDERR_FILENO) {
        // Descriptor 2 was closed at launch and openat reused it: keep it, but inheritable.
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
        return pending;
    }
    // dup2 leaves the new descriptor 2 without close-on-exec, so children inherit it.
    if (::dup2(pending.file_.get(), STDERR_FILENO) < 0) {
        int error = errno;
        ::unlinkat(pending.folder_.get(), pending.name_.c_str(), 0);
        return numbered_os_fault(error);
    }
    return pending;
}

Status PendingStderr::keep() {
    int dir = folder_.get();
    // rename moves a link itself, never its target. No current file yet on a first run: fine. Any
    // other failure leaves the current name to be replaced by the fresh file below.
    ::renameat(dir, current_.c_str(), dir, previous_.c_str());
    if (::renameat(dir, name_.c_str(), dir, current_.c_str()) != 0) {
        int error = errno;  // a folder at the name stays
        ::unlinkat(dir, name_.c_str(), 0);
        restore_stderr();
        return numbered_os_fault(error);
    }
    if (file_.get() == STDERR_FILENO) file_.release();
    file_ = Descriptor{};
    original_ = Descriptor{};
    return {};
}

void PendingStderr::give_back() {
    int dir = folder_.get();
    // Non-blocking: a FIFO at the name must not stall the exit. No O_CREAT: a missing file is
    // replaced by this one below, never made by name.
    Descriptor target{
        ::openat(dir, current_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat about {};
    if (target && ::fstat(target.get(), &about) == 0 && S_ISREG(about.st_mode)) {
        copy_all(file_.get(), target.get());
        ::unlinkat(dir, name_.c_str(), 0);
    } else if (!target && errno == ENOENT) {
        if (::renameat(dir, name_.c_str(), dir, current_.c_str()) != 0)
            ::unlinkat(dir, name_.c_str(), 0);
    } else {
        ::unlinkat(dir, name_.c_str(), 0);  // a link, a FIFO, a folder: never written into
    }
    restore_stderr();
}

void PendingStderr::restore_stderr() {
    if (original_) {
        ::dup2(original_.get(), STDERR_FILENO);
    } else {
        ::close(STDERR_FILENO);  // it was closed when the process started
    }
    if (file_.get() == STDERR_FILENO) file_.release();
    file_ = Descriptor{};
    original_ = Descriptor{};
}

Result<std::filesystem::path> rotate_into_stderr(const std::filesystem::path& folder,
                                                 const std::string& current,
                                                 const std::string& previous) {
    auto pending = open_pending_stderr(folder, current, previous);
    if (!pending) return pending.error();
    if (auto kept = pending->keep(); !kept) return kept.error();
    return pending->path();
}

}  // namespace platform::files
