/*
 * Finds a module built together with this program and loads it with dlopen. Each candidate file is
 * opened read-only, its ELF program headers are walked to the note segments, and the stamp found
 * there is compared with the program's own as whole text. Only a path whose stamp matched goes on
 * to dlopen, after which the loaded image is asked for its stamp again. Failures travel back as
 * error results, and a refused module is described by the fields parsed out of both stamps.
 */
#include "platform/linux/common/module_file.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "build_stamp.h"  // generated at every build: cmake/build_stamp.cmake
#include "platform/build_stamp.hpp"
#include "platform/files/os_error.hpp"

namespace platform::linux_backend {
namespace {

// A module's note segments are a few hundred bytes; anything past this is not one of ours.
constexpr std::uint64_t note_segment_limit = 64 * 1024;

// Owns one descriptor, so every early return in read_module_stamp closes it. Copying is deleted
// because two owners would close the same number twice.
class File {
public:
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Fills the whole buffer or reports failure. pread may deliver fewer bytes than asked, so the loop
// advances all three values by what came; an interrupted call is retried, and end of file counts
// as failure.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The stamp note among the notes of one segment, if it is there.
std::optional<std::string> stamp_in_notes(const std::vector<char>& notes) {
    std::size_t at = 0;
    // Rounds up to a multiple of 4, as names and texts are padded in the note: 7 becomes 8, and 8
    // stays 8.
    auto padded = [](std::uint64_t n) { return (n + 3) / 4 * 4; };
    while (notes.size() - at >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        at += sizeof header;
        std::uint64_t name_room = padded(header.n_namesz), text_room = padded(header.n_descsz);
        // The name is checked first, so the second subtraction cannot wrap below zero. A note that
        // claims more than is left ends the search, since no later note could be located.
        if (name_room > notes.size() - at || text_room > notes.size() - at - name_room) break;
        std::string_view name(notes.data() + at, header.n_namesz);
        std::string_view text(notes.data() + at + name_room, header.n_descsz);
        // Moves past this note before it is judged, so that the continue below lands on the next
        // header.
        at += name_room + text_room;
        if (header.n_type != stamp_note_type || name.substr(0, name.find('\0')) != stamp_note_name)
            continue;
        return std::string(text.substr(0, text.find('\0')));
    }
    return std::nullopt;
}

// "key=value" of a stamp, empty when it has no such field.
std::string_view field(std::string_view stamp, std::string_view key) {
    std::size_t at = 0;
    while (at < stamp.size()) {
        std::size_t end = stamp.find(' ', at);
        if (end == std::string_view::npos) end = stamp.size();
        std::string_view word = stamp.substr(at, end - at);
        // The size test keeps word[key.size()] in range, and the '=' test stops a key from
        // matching a longer one that begins with it. In "version=1 commit=ab", the key "commit"
        // skips the first word and yields "ab".
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
            return word.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

void add_tried(std::string& tried, const std::string& what) {
    tried += (tried.empty() ? "" : "; ") + what;
}

}  // namespace

std::string_view program_stamp() { return platform::build_stamp(); }

Result<std::string> read_module_stamp(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the fstat below then turns both away.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return files::os_fault(path.string(), errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(path.string() + ": not a regular file");
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    Elf64_Ehdr elf;
    // The entry size must equal Elf64_Phdr because the loop below steps through the table by that
    // size.
    if (!read_at(file.get(), &elf, sizeof elf, 0) ||
        std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
        elf.e_phentsize != sizeof(Elf64_Phdr))
        return fail(path.string() + ": not a 64-bit ELF file");
    for (std::uint16_t i = 0; i < elf.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read_at(file.get(), &segment, sizeof segment, elf.e_phoff + i * sizeof segment))
            return fail(path.string() + ": its program headers are cut short");
        if (segment.p_type != PT_NOTE) continue;
        // The offset is compared before it is subtracted, so the unsigned difference cannot wrap.
        // An oversized or out-of-range segment is skipped, not fatal: a later one may hold the
        // stamp.
        if (segment.p_filesz > note_segment_limit || segment.p_offset > size ||
            segment.p_filesz > size - segment.p_offset)
            continue;
        std::vector<char> notes(segment.p_filesz);
        if (!read_at(file.get(), notes.data(), notes.size(), segment.p_offset))
            return fail(path.string() + ": its notes are cut short");
        if (auto stamp = stamp_in_notes(notes)) return *stamp;
    }
    return fail(path.string() + ": a module of another build (it carries no build stamp)");
}

std::string describe_other_build(std::string_view theirs, std::string_view ours) {
    auto describe = [](std::string_view stamp, bool toolchain) {
        std::string commit(field(stamp, "commit").substr(0, 12));
        std::string sanitizer(field(stamp, "sanitizer"));
        std::string text = "version " + std::string(field(stamp, "version")) + ", commit " +
                           commit + ", " + (sanitizer == "none" ? "no" : sanitizer) + " sanitizer";
        if (toolchain)
            text += ", toolchain " + std::string(field(stamp, "toolchain").substr(0, 12));
        return text;
    };
    // The compiler, build type and folder show only as a hash: named only when all else agrees.
    bool same_rest = field(theirs, "version") == field(ours, "version") &&
                     field(theirs, "commit") == field(ours, "commit") &&
                     field(theirs, "sanitizer") == field(ours, "sanitizer");
    return "a module of another build (" + describe(theirs, same_rest) +
           "; this program: " + describe(ours, same_rest) + ")";
}

// An unreadable or mismatched candidate does not end the search; its reason is kept, and the
// reasons are returned together only when no candidate matches.
Result<std::filesystem::path> find_module(const std::filesystem::path& executable_folder,
                                          const char* file_name) {
    std::string tried;
    for (const auto& candidate :
         {executable_folder / file_name, executable_folder / ".." / "Frameworks" / file_name}) {
        auto stamp = read_module_stamp(candidate);
        if (!stamp) {
            add_tried(tried, stamp.error().message);
            continue;
        }
        if (*stamp == program_stamp()) return candidate;
        add_tried(tried, candidate.string() + ": " + describe_other_build(*stamp, program_stamp()));
    }
    return fail(tried);
}

// RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later. A module
// without the entry point is refused just like one whose stamp differs.
Result<void*> load_module(const std::filesystem::path& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return fail(why ? why : path.string() + ": cannot be loaded");
    }
    // The file may have been replaced since its note was read: the loaded image must agree too.
    using Stamp = const char* (*)();
    auto stamp = reinterpret_cast<Stamp>(::dlsym(handle, module_stamp_entry));
    if (stamp && stamp() == program_stamp()) return handle;
    return fail(path.string() + ": " + describe_other_build(stamp ? stamp() : "", program_stamp()));
}

Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name) {
    auto found = find_module(executable_folder, file_name);
    if (!found) return found.error();
    return load_module(*found);
}

}  // namespace platform::linux_backend

namespace platform {

// The text is a string literal, so the returned view stays valid for the life of the process.
std::string_view build_stamp() { return VARNEX_BUILD_STAMP_TEXT; }

}  // namespace platform
