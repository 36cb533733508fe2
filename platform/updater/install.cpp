/*
 * Replaces a bundle on disk with the one in a package. The parent folder is locked first, then
 * leftovers of a killed install are cleared, the package is unpacked into a temporary folder
 * beside the bundle, and its shape and version are checked. Only then do renames within the parent
 * put it in place, so a failure before that point leaves the existing bundle as it was. Recovery
 * and install take the same lock, held as long as the ParentFolder's descriptor is open.
 */
#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/files/os_error.hpp"
#include "platform/updater/flusher.hpp"

namespace fs = std::filesystem;

namespace platform::updater {
namespace {

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// Closing the descriptor also releases the lock open_parent() takes on it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Looks at the name itself, so a symlink counts as present even when its target is gone.
bool exists_no_follow(int dir, const std::string& name) {
    struct stat st;
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Swaps two existing names in one atomic step, so there is no moment without a bundle under its
// name. Both are relative to `dir`, and either may contain a subfolder.
int exchange(int dir, const std::string& a, const std::string& b) {
    return int(::syscall(SYS_renameat2, dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE));
}

Status sync_fd(int fd, const std::string& what) {
    // EINVAL means this kind of file does not support fsync, which is not counted as a failure.
    if (::fsync(fd) != 0 && errno != EINVAL) return files::os_fault("cannot flush " + what, errno);
    return {};
}

Status remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return files::os_fault("cannot remove " + path.string(), ec);
    return {};
}

// The caller must hold the parent's lock: without it, the folders removed below could belong to an
// install still running.
Status recover_in(int dir, const fs::path& parent, const fs::path& bundle) {
    const std::string name = bundle.filename().string();
    const std::string aside = aside_name(bundle);
    // The aside copy alone means the new bundle never arrived, so the old one returns. Both names
    // present means the new one is in place and the copy is only a leftover.
    if (exists_no_follow(dir, aside)) {
        if (!exists_no_follow(dir, name)) {
            // Killed between the two renames: the old bundle goes back where it was.
            if (::renameat(dir, aside.c_str(), dir, name.c_str()) != 0)
                return files::os_fault("cannot move " + (parent / aside).string() + " back", errno);
            if (auto s = sync_fd(dir, parent.string()); !s) return s;
        } else if (auto s = remove_tree(parent / aside); !s) {
            return s;
        }
    }
    const std::string prefix = install_folder_prefix(bundle);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string entry_name = entry.path().filename().string();
        // Six is the number of characters mkdtemp fills in. For "App.app" the prefix
        // ".App.app.install-" has 17 characters, so only names of 23 match.
        if (entry_name.size() == prefix.size() + 6 &&
            entry_name.compare(0, prefix.size(), prefix) == 0)
            if (auto s = remove_tree(entry.path()); !s) return s;
    }
    // If the folder cannot be opened, the loop has nothing to visit and the error surfaces here.
    if (ec) return files::os_fault("cannot list " + parent.string(), ec);
    return {};
}

struct ParentFolder {
    fs::path path;  // canonical, so libarchive's symlink checks never trip on the prefix
    Fd fd;
};

Result<ParentFolder*> open_parent(const fs::path& bundle, ParentFolder& out) {
    std::error_code ec;
    fs::path parent = bundle.parent_path();
    if (parent.empty()) parent = ".";
    out.path = fs::canonical(parent, ec);
    if (ec) return files::os_fault("cannot resolve the bundle's folder " + parent.string(), ec);
    out.fd.fd = ::open(out.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out.fd.fd < 0) return files::os_fault("cannot open " + out.path.string(), errno);
    // LOCK_NB makes a second install fail at once instead of waiting. The lock belongs to this
    // open of the folder, so two installs within one process exclude each other too.
    if (::flock(out.fd.fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK) return Error{"another install of this bundle is running", error};
        return files::os_fault("cannot lock " + out.path.string(), error);
    }
    return &out;
}

}  // namespace

std::string install_folder_prefix(const fs::path& bundle) {
    return "." + bundle.filename().string() + ".install-";
}

// A fixed name, unlike the temporary folder's, so that recover_in() can find the old bundle after
// a kill.
std::string aside_name(const fs::path& bundle) { return "." + bundle.filename().string() + ".old"; }

Status recover_interrupted_install(const fs::path& bundle) {
    ParentFolder parent;
    if (auto opened = open_parent(bundle, parent); !opened) return opened.error();
    return recover_in(parent.fd.fd, parent.path, bundle);
}

namespace {

// The install's own folder beside the bundle goes on every way out, an exception included: after
// a swap it holds the old tree, before one the unfinished new one.
class WorkFolder {
public:
    explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
    ~WorkFolder() {
        try {
            (void)remove_tree(path_);
        } catch (...) {
            // Out of memory while removing: the next install removes what is left.
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Result<InstallOutcome> install_into(int package_fd, const fs::path& bundle,
                                    const std::string& version, const InstallOptions& options,
                                    const ParentFolder& parent) {
    const int dir = parent.fd.fd;
    // Runs before the bundle is looked at, because it may be what puts the bundle back under its
    // name.
    if (auto s = recover_in(dir, parent.path, bundle); !s) return s.error();

    const std::string name = bundle.filename().string();
    struct stat st;
    // A symlink to a folder is refused as well: the renames would replace the link, not the folder
    // behind it.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return fail("the bundle to replace is not a folder: " + (parent.path / name).string());

    // Beside the bundle, hence normally on the same file system, which rename requires. mkdtemp
    // writes the final name into `temp`.
    std::string temp = (parent.path / (install_folder_prefix(bundle) + "XXXXXX")).string();
    if (!::mkdtemp(temp.data()))
        return files::os_fault("cannot make a folder beside the bundle", errno);
    const WorkFolder work{fs::path(temp)};

    // Write-back starts while later files are unpacked; all is flushed once all is written.
    // Declared after the work folder, so its thread has ended before the folder goes.
    Flusher flusher;
    if (options.durable)
        if (auto started = flusher.start(); !started) return started.error();
    auto unpacked = unpack_package(package_fd, work.path(), options.limits,
                                   options.durable ? &flusher : nullptr);
    if (!unpacked) return unpacked.error();
    auto identity = check_bundle_shape(unpacked->bundle);
    if (!identity) return identity.error();
    if (identity->version != version)
        return Error{
            "the package holds version " + identity->version + ", not the release's " + version, 0,
            ErrorKind::other_version};
    // Flushed before the swap; otherwise a crash soon after could leave the bundle's name on files
    // whose contents never reached the disk.
    if (options.durable)
        if (auto s = flusher.finish(unpacked->folders); !s) return s.error();

    // Relative to the parent's descriptor, for example ".App.app.install-a1B2c3/App.app".
    const std::string fresh =
        work.path().filename().string() + "/" + unpacked->bundle.filename().string();
    InstallOutcome outcome;
    int r = options.allow_exchange ? exchange(dir, fresh, name) : -1;
    // When the exchange is not allowed, no call was made and errno means nothing, so the option is
    // tested first. The listed errors say that the kernel or file system lacks the exchange;
    // others end the install below.
    if (r != 0 &&
        (!options.allow_exchange || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        outcome.exchanged = false;
        const std::string aside = aside_name(bundle);
        // recover_in() has already cleared the aside name. From here until the next rename
        // succeeds no bundle has its proper name; a kill in between is what recover_in() undoes.
        if (::renameat(dir, name.c_str(), dir, aside.c_str()) != 0)
            return files::os_fault("cannot move the old bundle aside", errno);
        if (::renameat(dir, fresh.c_str(), dir, name.c_str()) != 0) {
            Error error = files::os_fault("cannot move the new bundle into place", errno);
            // The first error is already captured, so this attempt to restore the old bundle
            // cannot overwrite its errno.
            if (::renameat(dir, aside.c_str(), dir, name.c_str()) != 0)
                error.message += "; the old bundle stays at " + (parent.path / aside).string();
            return error;
        }
        // The result is dropped because the new bundle is already in place, and reporting a failed
        // install would be wrong.
        if (options.durable) (void)sync_fd(dir, parent.path.string());
        (void)remove_tree(parent.path / aside);
    } else if (r != 0) {
        return files::os_fault("cannot swap the bundles", errno);
    } else if (options.durable) {
        (void)sync_fd(dir, parent.path.string());
    }
    // From here the new bundle is in place; the work folder holds the old tree and goes with
    // `work`. Failing to remove it is left to the next install.
    return outcome;
}

}  // namespace

Result<InstallOutcome> install_package(int package_fd, const fs::path& bundle,
                                       const std::string& version, const InstallOptions& options) {
    try {
        // Declared outside install_into(), so the lock outlives the work folder there and its
        // removal still happens under the lock.
        ParentFolder parent;
        if (auto opened = open_parent(bundle, parent); !opened) return opened.error();
        return install_into(package_fd, bundle, version, options, parent);
    } catch (const std::exception& failure) {
        // Out of memory, or a library's fault turned into an exception: a failed install like
        // any other, the old bundle in place.
        return fail(std::string("the install stopped: ") + failure.what());
    } catch (...) {
        return fail("the install stopped on an unknown fault");
    }
}

}  // namespace platform::updater
