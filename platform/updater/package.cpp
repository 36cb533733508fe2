/*
 * Unpacks a gzip-compressed tar holding one .app bundle and then checks that the result looks like
 * a launchable bundle. GzipStream inflates, libarchive reads the tar from it through
 * read_inflated, and unpack_package judges each entry and rewrites its path and permissions before
 * libarchive's disk writer sees it. Names, links and sizes are checked as text during the loop;
 * symlinks are resolved on disk once the whole tree exists. A failure returns at once and leaves
 * what was already written under `into`. check_bundle_shape works on any bundle folder and shares
 * no state with the unpacking.
 */
#include "platform/updater/package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files/os_error.hpp"
#include "platform/updater/flusher.hpp"
#include "platform/updater/gzip_stream.hpp"
#include "platform/updater/library_text.hpp"
#include "platform/updater/plist.hpp"

namespace fs = std::filesystem;

namespace platform::updater {
namespace {

// Deleters for unique_ptr, so that the many early returns of unpack_package still release both
// libarchive handles.
struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Splits an entry path into components; refuses absolute paths and "..". Empty and "." components
// are dropped, so "./Varnex.app//Contents/" is {"Varnex.app", "Contents"}.
Result<std::vector<std::string>> components(std::string_view path, std::string_view what) {
    if (!path.empty() && path[0] == '/')
        return fail("the package holds an absolute " + std::string(what) + ": " +
                    std::string(path));
    std::vector<std::string> out;
    std::size_t start = 0;
    // `<=` lets a trailing slash yield one last empty part, which is dropped; substr at exactly
    // the end of the text is valid.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..")
            return fail("the package holds a " + std::string(what) +
                        " with \"..\": " + std::string(path));
        if (!part.empty() && part != ".") out.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// Joins the first `count` parts only, which is how parent paths are made: {"A.app", "Contents",
// "x"} with 2 gives "A.app/Contents".
std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

bool is_bundle_name(const std::string& name) {
    // Longer than four characters, so a bare ".app" does not count.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}

// A symlink target must stay inside the bundle at every step of its path: resolved from the
// link's folder, it may never climb above the bundle folder.
bool target_stays_inside(const std::vector<std::string>& link, std::string_view target) {
    if (target.empty() || target[0] == '/') return false;
    // A link at A.app/Contents/Frameworks/x has four parts and starts at depth 2: "../MacOS/y"
    // goes 1, 2, 3 and stays inside, "../../../y" goes 1, 0, -1 and is refused. Links have at
    // least two parts by the time they get here, so the start is never negative.
    long depth = long(link.size()) - 2;  // folders below the bundle that hold the link
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t slash = target.find('/', start);
        std::string_view part =
            target.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") {
            // Tested at each step and not at the end, because "../../A.app/x" would otherwise
            // climb out and come back unnoticed.
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

Error unpacks_past(const UnpackLimits& limits) {
    return fail("the package unpacks to more than " + std::to_string(limits.bytes) + " bytes");
}

// libarchive pulls the inflated tar stream through this; nothing may throw out of it.
la_ssize_t read_inflated(archive* a, void* stream, const void** block) noexcept {
    auto piece = static_cast<GzipStream*>(stream)->next();
    *block = piece.data();
    // To libarchive an empty block means the end of the stream, so a failed inflate has to be told
    // apart here or it would pass for a normal end.
    if (piece.empty() && static_cast<GzipStream*>(stream)->failure()) {
        archive_set_error(a, EIO, "the compressed stream failed");
        return ARCHIVE_FATAL;
    }
    return la_ssize_t(piece.size());
}

// What the tar layer may read besides file contents: each entry's header blocks, long names and
// padding. Beyond that a stream that yields no entries is refused instead of being inflated on.
std::uint64_t inflated_limit(const UnpackLimits& limits) {
    constexpr std::uint64_t per_entry = 8 << 10;
    // Allows 8 KiB an entry plus 128 spare entries: 1000 entries give 1128 * 8192 = 9240576 bytes
    // on top of the content limit. Both branches and the sum below saturate, so a huge limit does
    // not wrap round to a small one.
    const std::uint64_t overhead =
        limits.entries > (UINT64_MAX >> 14) ? UINT64_MAX >> 1 : (limits.entries + 128) * per_entry;
    return limits.bytes > UINT64_MAX - overhead ? UINT64_MAX : limits.bytes + overhead;
}

// Compares whole components, so "/t/A.app2" is not within "/t/A.app", as a plain text prefix would
// have it. A path counts as within itself. Both arguments must already be resolved, as ".." is not
// interpreted.
bool is_within(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

}  // namespace

Result<Unpacked> unpack_package(int package_fd, const fs::path& into, const UnpackLimits& limits,
                                Flusher* flusher) {
    // Before the archive that reads from it, so it goes after it.
    GzipStream stream(package_fd, inflated_limit(limits));
    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    if (!in || !out) return fail("out of memory");
    // Only the tar format is enabled and no compression filter, since the stream hands over data
    // that is already inflated.
    archive_read_support_format_tar(in.get());
    // No owner, no ACLs, no extended attributes; NOABSOLUTEPATHS cannot be set because every
    // path is prefixed with `into` here: absolute entry paths are refused above instead.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                       ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (auto started = stream.start(); !started) return started.error();
    // The inflater's own account of a failure says more than libarchive's.
    auto damaged = [&](const char* what) -> Error {
        if (auto failure = stream.failure()) return *failure;
        return fail(what + library_text(archive_error_string(in.get())));
    };
    if (archive_read_open(in.get(), &stream, nullptr, read_inflated, nullptr) != ARCHIVE_OK)
        return damaged("the package cannot be read: ");

    std::string top;
    // All hold cleaned paths relative to `into`, so "./A.app//x" and "A.app/x" are the same path
    // to the checks below. `parents` collects folders that are implied by an entry's path, with or
    // without an entry of their own.
    std::set<std::string> folders, files, links, parents;
    std::vector<std::pair<std::vector<std::string>, std::string>> symlinks;
    const std::string base = into.string() + "/";
    std::uint64_t entries = 0, bytes = 0;

    while (true) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // A warning still comes with a usable header; anything worse ends the unpacking.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return damaged("the package is damaged: ");
        // Counted before any entry is skipped, so a run of "./" entries uses up the limit too.
        if (++entries > limits.entries)
            return fail("the package holds more than " + std::to_string(limits.entries) +
                        " entries");

        const char* raw_path = archive_entry_pathname(entry);
        if (!raw_path) return fail("the package holds an entry without a usable name");
        auto parts = components(raw_path, "path");
        if (!parts) return parts.error();
        if (parts->empty()) continue;  // "./" itself
        const std::string path = join(*parts, parts->size());

        // The first named entry fixes the bundle's name, and the later ones must sit under it.
        if (top.empty()) {
            if (!is_bundle_name((*parts)[0]))
                return fail("the package's top-level entry is not a .app folder: " + path);
            top = (*parts)[0];
        } else if ((*parts)[0] != top) {
            return fail("the package holds more than one top-level entry: " + top + " and " +
                        (*parts)[0]);
        }
        for (std::size_t n = 1; n < parts->size(); ++n) {
            std::string parent = join(*parts, n);
            // Each parent is looked up, not just the nearest, so nothing lands below a link that
            // came earlier in the archive.
            if (links.count(parent)) return fail("the package writes through a symlink: " + path);
            parents.insert(std::move(parent));
        }

        const char* hardlink = archive_entry_hardlink(entry);
        mode_t type = archive_entry_filetype(entry);
        // The hard link field is tested before the type, since a tar hard link may also be typed
        // as a regular file.
        bool is_folder = !hardlink && type == AE_IFDIR;
        if (!is_folder && parts->size() == 1)
            return fail("the package's top-level entry is not a .app folder: " + path);
        // A folder may be listed again, which some archives do; a file or link may not, nor may
        // either take the place of a listed folder.
        if (files.count(path) || links.count(path) || (folders.count(path) && !is_folder))
            return fail("the package holds the same path twice: " + path);

        if (hardlink) {
            auto target = components(hardlink, "hard link");
            if (!target) return target.error();
            std::string target_path = join(*target, target->size());
            // The target must have come earlier in the archive as a file or as a hard link to one,
            // so a link forward, to a folder or to a symlink is refused.
            if (!files.count(target_path))
                return fail("the package holds a hard link to something outside its files: " +
                            path + " -> " + hardlink);
            // Rebased like the entry's own path; left as it was, the target would be looked up
            // from the process's working directory.
            archive_entry_set_hardlink(entry, (base + target_path).c_str());
            files.insert(path);
        } else if (type == AE_IFREG) {
            files.insert(path);
        } else if (type == AE_IFDIR) {
            folders.insert(path);
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !target_stays_inside(*parts, target))
                return fail("the package holds a symlink pointing outside the bundle: " + path +
                            " -> " + (target ? target : ""));
            links.insert(path);
            symlinks.emplace_back(*parts, target);
        } else {
            return fail("the package holds an entry that is not a file, folder or symlink: " +
                        path);
        }

        // Owner-only write, no set-id or sticky bits; folders stay enterable for the clean-up.
        mode_t perm = archive_entry_perm(entry) & 0755;
        // A file marked 04777 ends as 0755 and one marked 0444 as 0644; a folder marked 0 becomes
        // 0700. The owner's execute bit of a file survives, which check_bundle_shape relies on.
        perm |= (type == AE_IFDIR) ? 0700 : 0600;
        archive_entry_set_perm(entry, perm);
        archive_entry_set_pathname(entry, (base + path).c_str());

        // The size a header claims counts before a byte is written; sparse files count whole.
        const std::uint64_t size =
            archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 && !hardlink
                ? std::uint64_t(archive_entry_size(entry))
                : 0;
        // `bytes` never exceeds the limit, so the subtraction cannot wrap, whereas adding first
        // could overflow. With a limit of 100 and 70 used, an entry of 30 passes and one of 31
        // does not.
        if (size > limits.bytes - bytes) return unpacks_past(limits);
        bytes += size;

        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return fail("cannot unpack " + path + ": " +
                        library_text(archive_error_string(out.get())));
        // A hard link brings no contents of its own; the file it names was handed to the flusher
        // under its first name.
        const bool flushed = flusher && type == AE_IFREG && !hardlink;
        if (size > 0) {
            const void* block;
            size_t length;
            la_int64_t offset;
            while ((r = archive_read_data_block(in.get(), &block, &length, &offset)) ==
                   ARCHIVE_OK) {
                // Never past what the header claimed, whatever the blocks say.
                if (offset < 0 || std::uint64_t(offset) + length > size)
                    return unpacks_past(limits);
                if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK)
                    return fail("cannot unpack " + path + ": " +
                                library_text(archive_error_string(out.get())));
                if (flushed)
                    if (auto s =
                            flusher->file_progress(base + path, std::uint64_t(offset) + length);
                        !s)
                        return s.error();
            }
            // The loop ends on any result but OK, and only the end of the entry's data is a normal
            // one.
            if (r != ARCHIVE_EOF) return damaged("the package is damaged: ");
        }
        // Must precede file_done, so the flusher hears that a file is complete only after the disk
        // writer has finished with it.
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return fail("cannot unpack " + path + ": " +
                        library_text(archive_error_string(out.get())));
        if (flushed)
            if (auto s = flusher->file_done(base + path); !s) return s.error();
    }
    // libarchive puts off some folder permissions and times until the close, so the tree has its
    // final state only after this.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return fail("cannot finish unpacking: " + library_text(archive_error_string(out.get())));
    // The tar stream ends before the gzip one does: the rest, its trailer's checksum and length
    // included, must be whole too.
    while (!stream.next().empty()) {}
    if (auto failure = stream.failure()) return *failure;
    // Reached with no entries at all, or with nothing but "./".
    if (top.empty()) return fail("the package is empty");

    // Lexical checks cannot see symlinks that lean on other symlinks: resolve each one on disk.
    Unpacked unpacked{into / top, {into}};
    const fs::path& bundle = unpacked.bundle;
    std::error_code ec;
    // The root is resolved too, as `into` may itself lie behind a symlink and the comparison needs
    // both sides in the same form.
    const fs::path root = fs::canonical(bundle, ec);
    if (ec) return files::os_fault("cannot resolve the unpacked bundle", ec);
    // Take A.app/q -> "." and A.app/p -> "q/..". As text the second goes down one and up one and
    // passes, but on disk q is the bundle itself, so p leads to `into`, above the bundle, and is
    // refused here.
    for (const auto& [parts, target] : symlinks) {
        fs::path link = into;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) link /= parts[i];
        // The weak form accepts a target that does not exist, so a dangling link is allowed as
        // long as it points inside.
        fs::path resolved = fs::weakly_canonical(link / target, ec);
        if (ec || !is_within(resolved, root))
            return fail("the package holds a symlink pointing outside the bundle: " +
                        join(parts, parts.size()) + " -> " + target);
    }
    // Merging into a set lists a folder once even when it was both named by an entry and implied
    // by a path.
    folders.merge(parents);
    for (const std::string& folder : folders) unpacked.folders.push_back(into / folder);
    return unpacked;
}

Result<BundleIdentity> check_bundle_shape(const fs::path& bundle) {
    const fs::path plist = bundle / "Contents" / "Info.plist";
    struct stat st;
    // lstat does not follow a symlink in the last place, so an Info.plist that is a link fails the
    // file test below, even if it leads to a real file.
    if (::lstat(plist.c_str(), &st) != 0) return fail("the bundle has no Contents/Info.plist");
    if (!S_ISREG(st.st_mode)) return fail("the bundle's Contents/Info.plist is not a file");
    auto strings = read_plist_strings(plist);
    if (!strings) return strings.error();
    BundleIdentity identity;
    if (auto it = strings->find("CFBundleShortVersionString"); it != strings->end())
        identity.version = it->second;
    if (identity.version.empty()) return fail("the bundle's Info.plist names no version");
    if (auto it = strings->find("CFBundleExecutable"); it != strings->end())
        identity.executable = it->second;
    const std::string& executable = identity.executable;
    if (executable.empty()) return fail("the bundle names no executable");
    // The name is joined to Contents/MacOS, so it must be a single component; "../x" would point
    // the checks below at a file elsewhere.
    if (executable == "." || executable == ".." || executable.find('/') != std::string::npos)
        return fail("the bundle's executable name is not a file name: " + executable);
    const fs::path program = bundle / "Contents" / "MacOS" / executable;
    if (::lstat(program.c_str(), &st) != 0)
        return fail("the bundle has no executable Contents/MacOS/" + executable);
    if (!S_ISREG(st.st_mode))
        return fail("the bundle's Contents/MacOS/" + executable + " is not a regular file");
    // Only the owner's execute bit is tested; the group's and the others' bits do not matter here.
    if ((st.st_mode & S_IXUSR) == 0)
        return fail("the bundle's Contents/MacOS/" + executable + " is not executable");
    return identity;
}

}  // namespace platform::updater
