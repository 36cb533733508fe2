/*
 * Copies a bundle and shrinks the ELF files in the copy by running binutils as child processes.
 * stripped_copy collects the files and strip_one handles them one by one, asking readelf what a
 * file holds before objcopy and strip act on it. Symbols must be saved before strip discards them.
 * A failed readelf query counts as nothing found, while a failed objcopy or strip ends the work
 * with an error.
 */
#include "tools/release/strip.hpp"

#include <fstream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/os_error.hpp"
#include "tools/release/child.hpp"

namespace fs = std::filesystem;

namespace release {
namespace {

// A file that cannot be opened or has fewer than four bytes counts as not ELF.
bool is_elf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

// argv must not be empty, and its last element should be a file path, because the error message
// names it.
platform::Status run(const std::vector<std::string>& argv) {
    auto done = run_program(argv, std::nullopt);
    if (!done) return done.error();
    if (done->exit_status != 0)
        return platform::fail(argv[0] + " failed on " + argv.back() + ": " + done->output);
    return {};
}

// Four digits at least, so strip_one can split off two and still have a file name left.
std::string build_id(const fs::path& file) {
    auto done = run_program({"readelf", "-n", file.string()}, std::nullopt);
    if (!done || done->exit_status != 0) return "";
    std::smatch found;
    static const std::regex id("Build ID: *([0-9a-f]{4,})");
    return std::regex_search(done->output, found, id) ? found[1].str() : "";
}

// A program without debug information is packed as it is: whoever stripped it chose what to keep.
bool has_debug_info(const fs::path& file) {
    auto done = run_program({"readelf", "-S", "-W", file.string()}, std::nullopt);
    return done && done->exit_status == 0 && done->output.find(".debug_info") != std::string::npos;
}

platform::Status strip_one(const fs::path& file, const fs::path& symbols) {
    if (!has_debug_info(file)) return {};
    const std::string id = build_id(file);
    fs::path debug;
    if (!id.empty()) {
        // An id of abcdef12 gives .build-id/ab/cdef12.debug.
        debug = symbols / ".build-id" / id.substr(0, 2) / (id.substr(2) + ".debug");
        std::error_code ec;
        fs::create_directories(debug.parent_path(), ec);
        if (ec) return platform::fail("cannot make " + debug.parent_path().string());
        if (auto s = run({"objcopy", "--only-keep-debug", "--compress-debug-sections",
                          file.string(), debug.string()});
            !s)
            return s;
        fs::permissions(debug,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        ec);
    }
    if (auto s = run({"strip", "--strip-unneeded", "--remove-section=.comment", file.string()}); !s)
        return s;
    // The symbol file must be complete by now: objcopy stores its base name and a checksum of its
    // contents.
    if (!debug.empty())
        return run({"objcopy", "--add-gnu-debuglink=" + debug.string(), file.string()});
    return {};
}

}  // namespace

platform::Result<fs::path> stripped_copy(const fs::path& bundle, const fs::path& stage,
                                         const fs::path& symbols) {
    std::error_code ec;
    const fs::path copy = stage / bundle.filename();
    fs::create_directories(stage, ec);
    // No overwrite option is given, so files left in the stage by an earlier copy make this fail.
    if (!ec)
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return platform::files::os_fault("cannot copy the bundle to " + copy.string(), ec);
    std::vector<fs::path> programs;
    // The list is finished before stripping starts, because strip rewrites files in the folders
    // being walked. is_regular_file follows links, so links are excluded separately; otherwise a
    // target could be processed twice.
    for (auto it = fs::recursive_directory_iterator(copy, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink() && is_elf(it->path()))
            programs.push_back(it->path());
    if (ec) return platform::files::os_fault("cannot read the bundle copy", ec);
    for (const auto& program : programs)
        if (auto s = strip_one(program, symbols); !s) return s.error();
    return copy;
}

}  // namespace release
