// The shell's small-file reads and writes against what may lie in a file's place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/files/files.hpp"

namespace files = platform::files;
namespace fs = std::filesystem;

namespace {

// A folder under the system's temporary directory that lives as long as the object. The name
// depends only on the process id, so two alive at once in one process would share a folder, and
// the second would wipe what the first holds; each test or table row keeps just one.
struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("varnex-files-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left; a folder that isn't there
        // is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

void write(const fs::path& file, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are in place when the caller goes on.
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// One row of the table: what is put in the file's place, how links are treated, and a piece of the
// expected error message.
struct ReadCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // puts something at the path
    files::Links links;
    const char* error;  // empty: the read succeeds with "hello"
};

TEST(Files, ReadsOnlySmallRegularFiles) {
    const ReadCase cases[] = {
        {"regular", [](auto& p) { write(p, "hello"); }, files::Links::refuse, ""},
        {"missing", [](auto&) {}, files::Links::follow, "No such file"},
        {"folder", [](auto& p) { fs::create_directory(p); }, files::Links::follow,
         "not a regular file"},
        // No writer: an open that waited for one would hang this test.
        {"fifo", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, files::Links::follow,
         "not a regular file"},
        {"link to a device", [](auto& p) { fs::create_symlink("/dev/zero", p); },
         files::Links::follow, "not a regular file"},
        {"link followed",
         [](auto& p) {
             // concat changes the path it is called on, so a copy is extended: the text goes to
             // settings.json.real and the link takes the name settings.json.
             write(fs::path(p).concat(".real"), "hello");
             fs::create_symlink(fs::path(p).concat(".real"), p);
         },
         files::Links::follow, ""},
        {"link refused",
         [](auto& p) {
             write(fs::path(p).concat(".real"), "hello");
             fs::create_symlink(fs::path(p).concat(".real"), p);
         },
         files::Links::refuse, "symbolic link"},
        {"too large", [](auto& p) { write(p, std::string(1025, 'x')); }, files::Links::follow,
         "larger than 1024 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so nothing from the row before is at the path.
        Scratch scratch;
        auto file = scratch.dir / "settings.json";
        // A failed ASSERT inside a row's function returns from that function only; the read below
        // still runs.
        c.make(file);
        // The limit is 1024 bytes: the five of "hello" fit, and the row with 1025 is one byte
        // over.
        auto got = files::read_small(file, 1024, c.links);
        if (*c.error == '\0') {
            // A failed ASSERT here leaves the whole test, so later rows don't run; scratch is
            // still removed on the way out.
            ASSERT_TRUE(got.ok()) << got.error().message;
            EXPECT_EQ(*got, "hello");
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_NE(got.error().message.find(c.error), std::string::npos) << got.error().message;
            // Whatever the cause, the message must also contain the full path.
            EXPECT_NE(got.error().message.find(file.string()), std::string::npos);
        }
    }
}

TEST(Files, MissingIsToldApart) {
    Scratch scratch;
    auto missing = files::read_small(scratch.dir / "none", 10, files::Links::follow);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(files::is_missing(missing.error()));
    fs::create_directory(scratch.dir / "folder");
    auto folder = files::read_small(scratch.dir / "folder", 10, files::Links::follow);
    ASSERT_FALSE(folder.ok());
    EXPECT_FALSE(files::is_missing(folder.error()));
}

TEST(Files, WriteReplacesALinkWithoutTouchingItsTarget) {
    Scratch scratch;
    auto victim = scratch.dir / "victim";
    write(victim, "precious");
    auto target = scratch.dir / "state.json";
    fs::create_symlink(victim, target);
    ASSERT_TRUE(files::write_replacing(target, "{}").ok());
    // Had the write gone through the link, this would read "{}".
    EXPECT_EQ(read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "{}");
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(scratch.dir)) ++entries;
    EXPECT_EQ(entries, 2u);  // the victim and the new file; no temporary left behind
}

TEST(Files, FailedWriteLeavesTheOldFileAndNoTemporary) {
    Scratch scratch;
    auto target = scratch.dir / "state.json";
    fs::create_directory(target);  // rename cannot replace a folder with a file
    // Gives the folder contents, so the check below can tell that it was left as it was.
    write(target / "inside", "kept");
    auto written = files::write_replacing(target, "new");
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().message.find(target.string()), std::string::npos);
    EXPECT_EQ(read(target / "inside"), "kept");
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(scratch.dir)) ++entries;
    // Only the target folder itself; the iterator doesn't descend, so "inside" is not counted.
    EXPECT_EQ(entries, 1u);
}

TEST(Files, WriteIntoAMissingFolderFails) {
    Scratch scratch;
    auto written = files::write_replacing(scratch.dir / "no" / "state.json", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(files::is_missing(written.error()));
}

TEST(Files, UnnamedFileLeavesNoNameAndHoldsWhatIsWritten) {
    Scratch scratch;
    auto file = files::unnamed_file(scratch.dir);
    ASSERT_TRUE(file.ok()) << file.error().message;
    ASSERT_EQ(::write(file->get(), "bytes", 5), 5);
    char back[5];
    // pread takes its own offset, so the position that the write left at 5 doesn't matter; a plain
    // read would find the end of the file.
    ASSERT_EQ(::pread(file->get(), back, 5, 0), 5);
    EXPECT_EQ(std::string(back, 5), "bytes");
    // Checked while the descriptor is still open: the file can be used, yet the folder lists
    // nothing.
    EXPECT_TRUE(fs::is_empty(scratch.dir));

    auto nowhere = files::unnamed_file(scratch.dir / "missing");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_TRUE(files::is_missing(nowhere.error()));
}

}  // namespace
