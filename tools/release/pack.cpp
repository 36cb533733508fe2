/*
 * Streams a folder tree into a gzip-compressed tar through one libarchive writer. write_package
 * opens the writer, add_tree walks the tree depth first, and add writes an entry's header and
 * then, for a regular file, its bytes. The writer is the only state they share. The first error
 * returns as a Status and stops the walk.
 */
#include "tools/release/pack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files/os_error.hpp"
#include "platform/updater/library_text.hpp"

namespace fs = std::filesystem;

namespace release {
namespace {

// archive_write_free also closes a writer that is still open, so an early return releases the
// output file.
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

platform::Status add(archive* out, const fs::path& file, const std::string& name) {
    struct stat st;
    // lstat describes a link itself; stat would follow it, and the symlink branch below would
    // never run.
    if (::lstat(file.c_str(), &st) != 0)
        return platform::files::os_fault("cannot read " + file.string(), errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return platform::fail("the bundle holds something that is not a file, folder or symlink: " +
                              file.string());

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &st);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_uname(entry.get(), "");
    archive_entry_set_gname(entry.get(), "");
    // Two names for one inode are each written with their full contents, so the hard-link details
    // are reset.
    archive_entry_set_nlink(entry.get(), 1);
    archive_entry_set_ino64(entry.get(), 0);
    archive_entry_set_dev(entry.get(), 0);
    if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminator, so one byte is held back for it: a link of size 20 gets
        // 4117 bytes, of which readlink may fill 4116. The slack covers a target that grew after
        // lstat or a file system that reports size 0.
        std::vector<char> target(std::size_t(st.st_size) + 1 + 4096);
        ssize_t n = ::readlink(file.c_str(), target.data(), target.size() - 1);
        if (n < 0) return platform::files::os_fault("cannot read the link " + file.string(), errno);
        target[std::size_t(n)] = '\0';
        archive_entry_set_symlink(entry.get(), target.data());
        archive_entry_set_size(entry.get(), 0);
    } else if (S_ISDIR(st.st_mode)) {
        archive_entry_set_size(entry.get(), 0);
    }
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK)
        return platform::fail("cannot write " + name + ": " +
                              platform::updater::library_text(archive_error_string(out)));
    if (S_ISREG(st.st_mode)) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return platform::files::os_fault("cannot read " + file.string(), errno);
        std::vector<char> buffer(1 << 20);
        while (true) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                return platform::files::os_fault("cannot read " + file.string(), errno);
            }
            if (n == 0) break;
            // The writer takes no more than the size declared in the header, so a file that grew
            // since lstat gives a short count and fails here.
            if (archive_write_data(out, buffer.data(), std::size_t(n)) != n) {
                ::close(fd);
                return platform::fail("cannot write " + name + ": " +
                                      platform::updater::library_text(archive_error_string(out)));
            }
        }
        ::close(fd);
    }
    return {};
}

// Parents before children, names in byte order, so two runs over one tree give one archive.
platform::Status add_tree(archive* out, const fs::path& folder, const std::string& name) {
    if (auto s = add(out, folder, name); !s) return s;
    std::error_code ec;
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(folder, ec)) children.push_back(entry.path());
    if (ec) return platform::files::os_fault("cannot list " + folder.string(), ec);
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        const std::string child_name = name + "/" + child.filename().string();
        struct stat st;
        // A link to a folder is stored as a link and not descended into. When lstat fails, add
        // repeats the call and reports the error.
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (auto s = add_tree(out, child, child_name); !s) return s;
        } else if (auto s = add(out, child, child_name); !s) {
            return s;
        }
    }
    return {};
}

}  // namespace

// The last path component names the top folder: out/X.app gives entries under X.app. A trailing
// slash would leave that name empty.
platform::Status write_package(const fs::path& bundle, const fs::path& package) {
    std::unique_ptr<archive, WriteFree> out(archive_write_new());
    if (!out) return platform::fail("out of memory");
    archive_write_add_filter_gzip(out.get());
    archive_write_set_format_pax_restricted(out.get());
    if (archive_write_open_filename(out.get(), package.c_str()) != ARCHIVE_OK)
        return platform::fail("cannot write " + package.string() + ": " +
                              platform::updater::library_text(archive_error_string(out.get())));
    if (auto s = add_tree(out.get(), bundle, bundle.filename().string()); !s) return s;
    // Closing writes the end of the archive and flushes the compressor, so a full disk may show
    // only here; the deleter would discard that result.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return platform::fail("cannot write " + package.string() + ": " +
                              platform::updater::library_text(archive_error_string(out.get())));
    return {};
}

}  // namespace release
