/*
 * Opens, reads and replaces files through raw descriptors, keeping errno in the errors it returns.
 * A Descriptor owns each open file, so early returns close it. For reading, open_regular checks
 * the type of the file it has opened, then read_small counts the bytes as they arrive. Replacing
 * keeps a fixed order of temporary file, bytes, optional fsync, close and rename; until the rename
 * succeeds the target is untouched.
 */
#include "platform/files/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform::files {
namespace {

// A signal can interrupt read before any data arrives. That EINTR is retried here, so callers see
// data, end of file (0) or a real failure with errno still set.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// write may take fewer bytes than it is given: if 4 of 10 go out, the next pass sends the other 6.
// Empty input succeeds without a system call.
Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_fault(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// The destructor and move assignment skip the -1 left behind, so the number is not closed twice.
int Descriptor::release() { return std::exchange(fd_, -1); }

bool is_missing(const Error& error) { return error.code == ENOENT; }

bool remove_file(const std::filesystem::path& file) {
    if (file.native().find('\0') != std::string::npos) return false;  // no name the OS can take
    return ::unlink(file.c_str()) == 0;
}

bool may_write(const std::filesystem::path& folder) {
    // c_str() ends at an embedded null for the system, so a different, shorter path would be
    // checked.
    if (folder.native().find('\0') != std::string::npos) return false;
    return ::access(folder.c_str(), W_OK) == 0;
}

Result<Descriptor> open_regular(const std::filesystem::path& file, Links links) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    Descriptor fd{::open(file.c_str(), flags)};
    if (!fd) {
        if (errno == ELOOP && links == Links::refuse)
            return Error{file.string() + ": is a symbolic link", ELOOP};
        return os_fault(file.string(), errno);
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return os_fault(file.string(), errno);
    if (!S_ISREG(info.st_mode)) return Error{file.string() + ": not a regular file", EINVAL};
    // A regular file never blocks; reads go back to the ordinary blocking mode.
    int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0) (void)::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

Result<std::string> read_small(const std::filesystem::path& file, std::size_t limit, Links links) {
    auto opened = open_regular(file, links);
    if (!opened) return opened.error();
    struct stat info;
    if (::fstat(opened->get(), &info) != 0) return os_fault(file.string(), errno);
    auto too_large = [&] {
        return Error{file.string() + ": larger than " + std::to_string(limit) + " bytes", EFBIG};
    };
    // Refused before the reserve, so a huge file costs no memory. The limit itself is allowed:
    // with 20000, reads of 16384 and 3616 bytes pass, and one byte more is refused.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t n = read_some(opened->get(), buffer, sizeof buffer);
        if (n < 0) return os_fault(file.string(), errno);
        if (n == 0) return bytes;
        // The file may grow while it is read; the cap holds whatever fstat said.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return too_large();
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<Descriptor> unnamed_file(const std::filesystem::path& folder) {
    Descriptor file{::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)};
    if (file) return file;
    // File systems without O_TMPFILE: a fresh name, taken exclusively and unlinked at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return os_fault(folder.string(), errno);
    // mkostemp writes the chosen name over the X's in place, and the unlink below needs that name.
    std::string temp = (folder / ".unnamed-XXXXXX").string();
    file = Descriptor{::mkostemp(temp.data(), O_CLOEXEC)};
    if (!file) return os_fault(temp, errno);
    if (::unlink(temp.c_str()) != 0) return os_fault(temp, errno);
    return file;
}

Status write_replacing(const std::filesystem::path& target, std::string_view bytes, bool durable) {
    // mkostemp creates the name with O_EXCL: nothing planted there is ever opened.
    std::string temp = target.string() + ".XXXXXX";
    Descriptor out{::mkostemp(temp.data(), O_CLOEXEC)};
    if (!out) return os_fault(temp, errno);
    // Callers build the error before this runs, so errno is read before unlink can change it.
    auto discard = [&](Error error) {
        (void)::unlink(temp.c_str());
        return Status(std::move(error));
    };
    if (auto written = write_all(out.get(), bytes); !written)
        return discard(Error{temp + ": " + written.error().message, written.error().code});
    // On disk before it takes the target's name, so a crash cannot leave an empty file.
    if (durable && ::fsync(out.get()) != 0) return discard(os_fault(temp, errno));
    // close can report a write failure that came late, so it is checked before the rename.
    // release() comes first, or the destructor would close the same number again.
    if (::close(out.release()) != 0) return discard(os_fault(temp, errno));
    // rename replaces whatever the target name is, a symlink included, and never follows it.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return discard(os_fault(target.string(), errno));
    // The new name is stored in the folder, which needs an fsync of its own. The target is already
    // replaced, so a failure here does not change the result. A bare file name has an empty
    // parent, hence ".".
    if (durable) {
        auto folder = target.parent_path();
        Descriptor dir{
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (dir) (void)::fsync(dir.get());
    }
    return {};
}

}  // namespace platform::files
