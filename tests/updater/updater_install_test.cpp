// Installing packages over a bundle: the good path, every hostile package refused with the old
// bundle intact and nothing left beside it, recovery from interrupted installs, and the opener.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"
#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

// flock on a folder, as an install of the bundle in it takes it.
struct FolderLock {
    // A flock belongs to the open file description, not to the process, so this lock also shuts
    // out an install in the same process that opens the folder for itself. One test can thus play
    // both sides.
    explicit FolderLock(const fs::path& folder)
        : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // LOCK_NB turns a lock that is already held into a failed expectation instead of a test
        // that hangs.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor of this open releases the lock, so no LOCK_UN is needed.
    ~FolderLock() { ::close(fd); }
    int fd;
};
using platform::updater::install_package;
using platform::updater::InstallOptions;

// Each test gets a fresh folder with three separate places: apps holds the bundle and nothing
// else, so any leftover of an install shows up in beside(); outside is where packages try to write
// and has to stay empty; the package files lie directly in work, where they disturb neither check.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = work / "apps/Varnex.app";
        make_bundle(bundle, "old");
        fs::create_directories(work / "outside");
    }

    // What sits beside the bundle: nothing but the bundle itself.
    std::vector<std::string> beside() const {
        // The iterator also returns names that start with a dot, which matters because the
        // installer's own leftovers do. Its order is unspecified, hence the sort before comparing.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(bundle.parent_path()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks more than the marker: a refused install must also leave no temporary folder beside
    // the bundle and no file in outside. It only holds for a bundle made with the marker "old".
    void expect_old_bundle_intact() const {
        EXPECT_EQ(read_file(bundle / "Contents/Resources/marker"), "old");
        EXPECT_TRUE(fs::is_regular_file(bundle / "Contents/MacOS/varnex"));
        EXPECT_EQ(beside(), std::vector<std::string>{"Varnex.app"});
        EXPECT_TRUE(fs::is_empty(work / "outside"));
    }

    // Writes the package over the one of the previous call, then installs it as release 1.42.0, so
    // the entries need an Info.plist with that version to be accepted.
    platform::Result<platform::updater::InstallOutcome> install(
        const std::vector<TarEntry>& entries, InstallOptions options = {}) {
        write_tar_gz(work / "package.tar.gz", entries);
        return install_package_from(work / "package.tar.gz", bundle, "1.42.0", options);
    }

    TempDir work;
    fs::path bundle;
};

TEST_F(Install, ReplacesTheBundleAndLeavesNothingBeside) {
    auto entries = bundle_entries("Varnex", "new");
    // The mode has the set-user-ID bit, which must not survive the install; the stat below expects
    // 04755 to have become 0755.
    entries.push_back({TarEntry::file, "Varnex.app/Contents/MacOS/helper", "#!/bin/sh\n", 04755});
    // Resolved from Contents/Frameworks, this leads to Contents/Resources. It stays inside the
    // bundle, so it is allowed although it contains a "..".
    entries.push_back(
        {TarEntry::symlink, "Varnex.app/Contents/Frameworks/Current", "../Resources"});
    // A hard link in a tar names its target from the root of the archive, not relative to the link
    // as a symlink does.
    entries.push_back({TarEntry::hardlink, "Varnex.app/Contents/Resources/marker-again",
                       "Varnex.app/Contents/Resources/marker"});
    // The leading "./" and the doubled slash must be normalised away. Otherwise "." would count as
    // a second top-level entry and the package would be refused.
    entries.push_back({TarEntry::file, "./Varnex.app//Contents/Resources/dotted", "x"});
    auto r = install(entries);
    ASSERT_TRUE(r) << r.error().message;
    // The default options allow the exchange; TwoRenamesWhereExchangeIsUnavailable turns it off
    // and expects false here.
    EXPECT_TRUE(r->exchanged);
    EXPECT_EQ(read_file(bundle / "Contents/Resources/marker"), "new");
    EXPECT_EQ(read_file(bundle / "Contents/Resources/marker-again"), "new");
    EXPECT_EQ(read_file(bundle / "Contents/Frameworks/Current/marker"), "new");
    EXPECT_EQ(read_file(bundle / "Contents/Resources/dotted"), "x");
    struct stat st;
    ASSERT_EQ(::stat((bundle / "Contents/MacOS/helper").c_str(), &st), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison; with 0777 a surviving
    // set-id bit would go unnoticed.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits must be dropped";
    EXPECT_EQ(beside(), std::vector<std::string>{"Varnex.app"});
}

TEST_F(Install, HostilePackagesAreRefusedAndTheOldBundleStays) {
    const std::string outside = (work / "outside").string();
    // Puts the extra entries after a complete, valid bundle, so each package has a single fault.
    // Order counts for the cases where a link must exist before something is written through it.
    auto with = [](std::vector<TarEntry> extra,
                   std::vector<TarEntry> base = bundle_entries("Varnex", "new")) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    auto without_exec_bits = bundle_entries("Varnex", "new");
    // The variants reach into the list by position: entry 2 is Contents/Info.plist and entry 4 is
    // the executable. Reordering bundle_entries() would make them damage the wrong entry.
    without_exec_bits[4].mode = 0644;
    auto no_executable = bundle_entries("Varnex", "new");
    no_executable.erase(no_executable.begin() + 4);
    auto exec_is_link = bundle_entries("Varnex", "new");
    // The target exists and lies inside the bundle, so the link is refused for what it is and not
    // for where it points.
    exec_is_link[4] = {TarEntry::symlink, "Varnex.app/Contents/MacOS/varnex",
                       "../Resources/marker"};
    auto no_plist = bundle_entries("Varnex", "new");
    no_plist.erase(no_plist.begin() + 2);
    auto no_version = bundle_entries("Varnex", "new");
    // Still names the executable, so the missing version is the only fault.
    no_version[2].content_or_target =
        "<plist><dict><key>CFBundleExecutable</key><string>varnex</string></dict></plist>";

    struct Case {
        const char* name;
        // The chain case needs links to be resolved through links. Read as text, up/.. in Contents
        // looks like Contents itself; but up leads to Varnex.app, so up/.. is the folder that
        // holds the bundle, outside it. The plain relative case gets there directly: from
        // Contents, ../../outside is a name beside Varnex.app.
        std::vector<TarEntry> entries;
        // A fragment of the expected message. It ties each package to its own reason, so that a
        // refusal by some other check does not pass for the right one.
        const char* error;
    } cases[] = {
        {"dot-dot", with({{TarEntry::file, "Varnex.app/../../outside/evil", "x"}}), "with \"..\""},
        {"leading dot-dot", with({{TarEntry::file, "../outside/evil", "x"}}), "with \"..\""},
        {"absolute path", with({{TarEntry::file, outside + "/evil", "x"}}), "absolute path"},
        {"symlink outside, written through",
         with({{TarEntry::symlink, "Varnex.app/Contents/out", outside},
               {TarEntry::file, "Varnex.app/Contents/out/evil", "x"}}),
         "symlink pointing outside"},
        {"relative symlink outside",
         with({{TarEntry::symlink, "Varnex.app/Contents/out", "../../outside"},
               {TarEntry::file, "Varnex.app/Contents/out/evil", "x"}}),
         "symlink pointing outside"},
        {"symlink chain outside",
         with({{TarEntry::symlink, "Varnex.app/Contents/up", ".."},
               {TarEntry::symlink, "Varnex.app/Contents/far", "up/.."}}),
         "symlink pointing outside"},
        {"write through an inner symlink",
         with({{TarEntry::symlink, "Varnex.app/Contents/lnk", "MacOS"},
               {TarEntry::file, "Varnex.app/Contents/lnk/varnex", "x", 0755}}),
         "writes through a symlink"},
        {"hard link outside",
         with({{TarEntry::hardlink, "Varnex.app/Contents/h", outside + "/../x"}}), "hard link"},
        {"hard link with dot-dot",
         with({{TarEntry::hardlink, "Varnex.app/Contents/h", "Varnex.app/../x"}}), "hard link"},
        {"hard link to nothing packaged",
         with({{TarEntry::hardlink, "Varnex.app/Contents/h", "Varnex.app/none"}}),
         "hard link to something outside"},
        {"two bundles", with(bundle_entries("Other", "x")), "more than one top-level entry"},
        {"file beside the bundle", with({{TarEntry::file, "README", "x"}}),
         "more than one top-level entry"},
        {"no bundle folder", {{TarEntry::file, "Varnex", "x"}}, "not a .app folder"},
        {"fifo", with({{TarEntry::fifo, "Varnex.app/Contents/pipe", ""}}),
         "not a file, folder or symlink"},
        {"device", with({{TarEntry::device, "Varnex.app/Contents/null", ""}}),
         "not a file, folder or symlink"},
        {"same path twice",
         with({{TarEntry::file, "Varnex.app/Contents/Resources/marker", "again"}}),
         "same path twice"},
        {"no executable", no_executable, "has no executable Contents/MacOS/varnex"},
        {"executable without execute bits", without_exec_bits, "is not executable"},
        {"executable is a symlink", exec_is_link, "is not a regular file"},
        {"no Info.plist", no_plist, "has no Contents/Info.plist"},
        {"Info.plist without a version", no_version, "names no version"},
        // Installed, it would still report 1.41.0, and every start would fetch 1.42.0 again.
        {"another version than the release's", bundle_entries("Varnex", "new", "varnex", "1.41.0"),
         "the package holds version 1.41.0, not the release's 1.42.0"},
        {"empty package", {}, "empty"},
    };
    for (const auto& c : cases) {
        // Names the package in every failure below, including those inside
        // expect_old_bundle_intact(), whose own lines are the same for all cases.
        SCOPED_TRACE(c.name);
        auto r = install(c.entries);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
        // Also what lets the cases share one bundle: each of them starts from the state that this
        // has just confirmed.
        expect_old_bundle_intact();
    }

    write_file(work / "package.tar.gz", "not a tar.gz at all");
    auto damaged = install_package_from(work / "package.tar.gz", bundle);
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().message.find("cannot be read"), std::string::npos)
        << damaged.error().message;
    write_tar_gz(work / "good.tar.gz", bundle_entries("Varnex", "new"));
    std::string cut = read_file(work / "good.tar.gz");
    write_file(work / "package.tar.gz", cut.substr(0, cut.size() / 2));
    // Half an archive only has to be refused here; GzipStreamsAsOtherToolsWriteThem pins the
    // message.
    EXPECT_FALSE(install_package_from(work / "package.tar.gz", bundle));
    expect_old_bundle_intact();
}

TEST_F(Install, LeftoversOfAnInterruptedInstallAreCleanedFirst) {
    // Killed after unpacking (a stray folder) and between the two renames (bundle moved aside).
    make_bundle(bundle.parent_path() / ".Varnex.app.install-a1B2c3/Varnex.app", "stray");
    // This is the state between the two renames: the old bundle has its aside name and nothing has
    // the bundle's name. Recovery has to move it back, which the marker "old" proves, and remove
    // the stray folder as well.
    fs::rename(bundle, bundle.parent_path() / ".Varnex.app.old");
    ASSERT_TRUE(platform::updater::recover_interrupted_install(bundle));
    expect_old_bundle_intact();

    // Now the bundle itself is in place, so the .old folder beside it is stale and must be
    // deleted, not moved back over the bundle. The install has to do this cleaning by itself;
    // nothing calls the recovery before it.
    make_bundle(bundle.parent_path() / ".Varnex.app.install-zzzzzz/Varnex.app", "stray");
    make_bundle(bundle.parent_path() / ".Varnex.app.old", "stale");
    // The suffixes that are cleaned, a1B2c3 and zzzzzz, have six characters. This one has eleven,
    // so it belongs to somebody else and must survive.
    fs::create_directories(bundle.parent_path() / ".Varnex.app.install-toolongname");  // not ours
    auto r = install(bundle_entries("Varnex", "new"));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(bundle / "Contents/Resources/marker"), "new");
    // In sorted order the dot comes before the letter V.
    EXPECT_EQ(beside(),
              (std::vector<std::string>{".Varnex.app.install-toolongname", "Varnex.app"}));
}

// A failed system call keeps its errno in the error's code, as every failure of the updater does.
TEST_F(Install, FailedSystemCallsKeepTheirErrno) {
    // The parent folder itself is missing here, so the path cannot be resolved before any lock or
    // leftover is looked at.
    auto nowhere = platform::updater::recover_interrupted_install(work / "gone/Varnex.app");
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().message.find("cannot resolve"), std::string::npos);
    EXPECT_EQ(nowhere.error().code, ENOENT);

    // Another install holds the folder's lock.
    FolderLock held(bundle.parent_path());
    // The install must not wait for the lock: held lives to the end of this test, so waiting would
    // never end.
    auto busy = install(bundle_entries("Varnex", "new"));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "another install of this bundle is running");
    EXPECT_EQ(busy.error().code, EWOULDBLOCK);
    // The refusal has to come before anything is unpacked, or at least leave no trace of it beside
    // the bundle.
    expect_old_bundle_intact();
}

TEST_F(Install, TwoRenamesWhereExchangeIsUnavailable) {
    InstallOptions options;
    // Takes the path where the old bundle is moved aside first and the new one is then moved in.
    // For a moment no bundle has the name, and that is the gap
    // LeftoversOfAnInterruptedInstallAreCleanedFirst recovers from.
    options.allow_exchange = false;
    auto r = install(bundle_entries("Varnex", "new"), options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->exchanged);
    EXPECT_EQ(read_file(bundle / "Contents/Resources/marker"), "new");
    EXPECT_EQ(beside(), std::vector<std::string>{"Varnex.app"});
}

// Gzip bombs: a package of a few kilobytes that unpacks to far more than any bundle. Unpacking
// stops at the first entry past a cap, and the partial tree goes with the temporary folder.
TEST_F(Install, PackagesThatExpandPastTheCapsAreRefused) {
    InstallOptions options;
    // 16 << 20 is 16777216 bytes, the number in the expected messages, followed by the cap of 100
    // entries.
    options.limits = {16 << 20, 100};
    auto with = [](std::vector<TarEntry> extra) {
        auto base = bundle_entries("Varnex", "new");
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    // The two lists pass one cap each. The first has 40 files of 1 MiB, each far below 16 MiB but
    // 40 MiB together, so the bytes must be summed over the files. The second has 200 empty files,
    // which add no bytes, so only the count can stop them.
    std::vector<TarEntry> many_megabytes, many_entries;
    for (int i = 0; i < 40; ++i)
        many_megabytes.push_back({TarEntry::file,
                                  "Varnex.app/Contents/Resources/m" + std::to_string(i),
                                  std::string(1 << 20, 'm')});
    for (int i = 0; i < 200; ++i)
        many_entries.push_back(
            {TarEntry::file, "Varnex.app/Contents/Resources/e" + std::to_string(i), ""});
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
        const char* error;
    } cases[] = {
        {"one file of zeros",
         with({{TarEntry::file, "Varnex.app/Contents/Resources/zeros",
                std::string(64 << 20, '\0')}}),
         "the package unpacks to more than 16777216 bytes"},
        {"many files together", with(many_megabytes),
         "the package unpacks to more than 16777216 bytes"},
        {"many empty entries", with(many_entries), "the package holds more than 100 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_tar_gz(work / "package.tar.gz", c.entries);
        // Shows that the package file is small, below 1 MiB, so that a check of the compressed
        // size could not be what refuses it.
        EXPECT_LT(fs::file_size(work / "package.tar.gz"), 1u << 20);
        auto r = install_package_from(work / "package.tar.gz", bundle, "1.42.0", options);
        ASSERT_FALSE(r);
        // Compared whole, because the message must state the cap that was given in the options and
        // not a built-in one.
        EXPECT_EQ(r.error().message, c.error);
        expect_old_bundle_intact();
    }
    {
        // Entries within the caps, then a gzip stream that runs on with zeros after the tar ends:
        // its inflated size is capped too.
        SCOPED_TRACE("zeros after the tar stream");
        write_tar_gz(work / "package.tar.gz", bundle_entries("Varnex", "new"));
        const std::string p = (work / "package.tar.gz").string();
        // Unpacks the package, appends 64 MiB of zeros and compresses the whole as one stream. The
        // result goes to a second name and is moved over the first afterwards, since writing
        // straight to the file being read would empty it.
        const std::string again = "{ gzip -dc '" + p + "'; head -c 64M /dev/zero; } | gzip > '" +
                                  p + ".2' && mv '" + p + ".2' '" + p + "'";
        ASSERT_EQ(run({"sh", "-c", again}).status, 0);
        EXPECT_LT(fs::file_size(work / "package.tar.gz"), 1u << 20);
        auto r = install_package_from(work / "package.tar.gz", bundle, "1.42.0", options);
        ASSERT_FALSE(r);
        // Another message than in the cases above: the tar entries are within their caps, and it
        // is the inflated stream as a whole that is too long.
        EXPECT_NE(r.error().message.find("the package inflates to more than"), std::string::npos)
            << r.error().message;
        expect_old_bundle_intact();
    }
    // Under the caps the same shape installs.
    auto r = install(bundle_entries("Varnex", "new"), options);
    // Guards the cases above against caps so tight that they would refuse a normal bundle too.
    ASSERT_TRUE(r) << r.error().message;
}

// The gzip layer as other tools write it: a name in the header, several members (the tar stream
// split inside a header block), zeros padding the end; and refused when its data is damaged, when
// it is cut short or its checksum is wrong (checked although the tar stream ended before), or when
// it is no gzip.
TEST_F(Install, GzipStreamsAsOtherToolsWriteThem) {
    write_tar_gz(work / "package.tar.gz", bundle_entries("Varnex", "new"));
    // The plain tar is the common source of the variants below, so they differ in their gzip layer
    // alone.
    const std::string unzip = "gzip -dc '" + (work / "package.tar.gz").string() + "' > '" +
                              (work / "package.tar").string() + "'";
    ASSERT_EQ(run({"sh", "-c", unzip}).status, 0);
    const std::string tar = read_file(work / "package.tar");
    // gzip replaces the file it is given by one with .gz added. -N stores the original name in the
    // header, and -f overwrites an earlier result without asking.
    auto gzip = [&](const std::string& bytes, const std::string& name) {
        write_file(work / name, bytes);
        EXPECT_EQ(run({"gzip", "-N", "-f", (work / name).string()}).status, 0);
        return read_file(work / (name + ".gz"));
    };
    const std::string named = gzip(tar, "named.tar");
    // A tar is made of 512-byte blocks, so the cut at 700 falls 188 bytes into the second one. The
    // reader must carry that partial block over from one member to the next.
    const std::string members = gzip(tar.substr(0, 700), "one") + gzip(tar.substr(700), "two");
    std::string damaged = named;
    // Inverts 16 bytes a third of the way in, well past the header and well before the trailer, so
    // it is the compressed data that suffers.
    for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 16; ++i)
        damaged[i] = char(~damaged[i]);
    std::string wrong_checksum = named;
    // The trailer is the last eight bytes, so size - 8 is the first byte of the CRC. One flipped
    // bit there leaves the data and the length correct, and only comparing the checksum can find
    // it.
    wrong_checksum[named.size() - 8] ^= 1;  // the trailer: CRC-32, then the length

    struct Case {
        const char* name;
        std::string bytes;
        // For the two cut cases the place differs: half the file ends within the compressed data,
        // while three bytes less leaves five of the trailer's eight, so all data is there and only
        // the length field is incomplete.
        const char* error;  // nullptr: installs
    } cases[] = {
        {"a name in the header", named, nullptr},
        {"two members", members, nullptr},
        {"zeros after the last member", named + std::string(512, '\0'), nullptr},
        {"damaged in the middle", damaged, "damaged"},
        {"cut in the middle", named.substr(0, named.size() / 2), "it is cut short"},
        {"cut inside its trailer", named.substr(0, named.size() - 3), "it is cut short"},
        {"a wrong checksum", wrong_checksum, "checksum does not match"},
        {"a plain tar", tar, "not gzip-compressed"},
        {"an empty file", "", "not gzip-compressed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, since a case that installs replaces the bundle and then removes
        // it.
        make_bundle(bundle, "old");
        write_file(work / "package.tar.gz", c.bytes);
        auto r = install_package_from(work / "package.tar.gz", bundle);
        if (!c.error) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(read_file(bundle / "Contents/Resources/marker"), "new");
            // The new bundle is removed entirely, so that the next make_bundle() does not write
            // into a folder that still holds files of this package.
            fs::remove_all(bundle);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
        expect_old_bundle_intact();
    }
}

// Flushed while unpacking: files far past the number the flusher holds at once, and one large
// enough that its write-back starts before it is complete. Every byte arrives and no descriptor
// is left open.
TEST_F(Install, ManyFilesAndALargeOneInstallDurably) {
    // The iterator over /proc/self/fd has a descriptor open itself and counts it. It does so both
    // times, so the two counts can still be compared.
    auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    auto entries = bundle_entries("Varnex", "new");
    // The content is the file's number, so data that ended up in the wrong file would be noticed.
    for (int i = 0; i < 300; ++i)
        entries.push_back({TarEntry::file,
                           "Varnex.app/Contents/Resources/many/f" + std::to_string(i),
                           std::to_string(i)});
    std::string large(20 << 20, '\0');
    // Keeps bits 13 to 20 of the product: i = 1 gives 2654435761 >> 13 = 324027, whose low byte is
    // 187. Neighbouring bytes differ, so a block that is missing, repeated or out of place changes
    // the comparison below.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = char((i * 2654435761u) >> 13);
    entries.push_back({TarEntry::file, "Varnex.app/Contents/Resources/large", large});
    const auto before = open_descriptors();
    auto r = install(entries);
    ASSERT_TRUE(r) << r.error().message;
    // A flusher that kept even one of the 301 added files open would show here. The count before
    // was taken just ahead of the install, when the package had not been opened yet.
    EXPECT_EQ(open_descriptors(), before);
    // A sample of nine files, 0, 37 and so on up to 296, spread over the whole run.
    for (int i = 0; i < 300; i += 37)
        EXPECT_EQ(read_file(bundle / ("Contents/Resources/many/f" + std::to_string(i))),
                  std::to_string(i));
    // Not EXPECT_EQ, which would print both 20 MiB strings on failure.
    EXPECT_TRUE(read_file(bundle / "Contents/Resources/large") == large);
}

TEST(Relaunch, StartsTheExecutableDetachedInANewSession) {
    TempDir work;
    const fs::path bundle = work / "Varnex.app";
    const fs::path report = work / "ran";
    // The script writes to a .tmp name and moves it into place when done, so once report exists it
    // is complete. Field 6 of /proc/PID/stat is the session ID; cutting at spaces works because
    // the script's name has none.
    write_file(
        bundle / "Contents/MacOS/varnex",
        "#!/bin/sh\n"
        "{ echo \"pid $$\"; echo \"sid $(cut -d' ' -f6 /proc/$$/stat)\";"
        " echo \"stdin $(readlink /proc/$$/fd/0)\"; echo \"env $VARNEX_RELAUNCH_TEST\"; } > '" +
            report.string() + ".tmp' && mv '" + report.string() + ".tmp' '" + report.string() +
            "'\n",
        fs::perms(0755));
    ::setenv("VARNEX_RELAUNCH_TEST", "carried", 1);
    auto s = platform::relaunch(bundle, "varnex");
    ASSERT_TRUE(s) << s.error().message;
    // relaunch() returns without waiting for the script, so the test polls for its report. The 20
    // s only bound a failure; a normal run leaves the loop as soon as the file appears.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(report));
    std::string text = read_file(report);
    // Its own session: not ours, and led by the launcher that left at once.
    const std::string own_session = "sid " + std::to_string(::getsid(0)) + "\n";
    // The newline at the end of own_session matters: without it, session 12 would be found in "sid
    // 123".
    EXPECT_EQ(text.find(own_session), std::string::npos) << text;
    // Without this, the check above would also pass if the script had written no session at all.
    EXPECT_NE(text.find("sid "), std::string::npos) << text;
    EXPECT_NE(text.find("stdin /dev/null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("env carried\n"), std::string::npos) << text;

    // An environment given is the one the new process gets, in place of the current one.
    fs::remove(report);
    // PATH has to be passed along, because this list replaces the whole environment and the script
    // calls cut, readlink and mv.
    const std::vector<std::string> given = {"VARNEX_RELAUNCH_TEST=given",
                                            std::string("PATH=") + std::getenv("PATH")};
    ASSERT_TRUE(platform::relaunch(bundle, "varnex", given));
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(read_file(report).find("env given\n"), std::string::npos) << read_file(report);

    // The bundle's Info.plist names what to start; the name given is only the fallback.
    fs::remove(report);
    // This script writes its report directly, without the .tmp step, so the file can exist while
    // it is still empty. That is why the loop below waits for the content and not for the file.
    write_file(bundle / "Contents/MacOS/renamed",
               "#!/bin/sh\necho renamed > '" + report.string() + "'\n", fs::perms(0755));
    // The call below still passes varnex, and that script is still there; only the plist can lead
    // to the other one.
    write_file(bundle / "Contents/Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>renamed</string></dict></plist>");
    ASSERT_TRUE(platform::relaunch(bundle, "varnex"));
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read_file(report) != "renamed\n" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(report), "renamed\n");
    // With the plist gone, the names passed below are used again.
    fs::remove(bundle / "Contents/Info.plist");

    auto missing = platform::relaunch(bundle, "nope");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("cannot start"), std::string::npos);
    EXPECT_EQ(missing.error().code, ENOENT);
    // The file exists but has no execute bit, which is told apart from a missing file by its own
    // message.
    write_file(bundle / "Contents/MacOS/plain", "x", fs::perms(0644));
    auto plain = platform::relaunch(bundle, "plain");
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().message.find("not an executable file"), std::string::npos)
        << plain.error().message;
}

TEST(Relaunch, TheNewCopyGetsNoStartNotificationNorRemoteInspector) {
    // The start-up notification was the old copy's launch; the new one is a packaged run.
    TempDir work;
    const fs::path bundle = work / "Varnex.app";
    const fs::path report = work / "ran";
    // The form ${NAME-unset} prints "unset" only for a variable that is absent; one that is set
    // but empty would print nothing. The test therefore demands that the three are removed, not
    // blanked.
    write_file(bundle / "Contents/MacOS/varnex",
               "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"${DESKTOP_STARTUP_ID-unset}\" "
               "\"${XDG_ACTIVATION_TOKEN-unset}\" \"${WEBKIT_INSPECTOR_HTTP_SERVER-unset}\" "
               "\"$KEPT\" > '" +
                   report.string() + ".tmp' && mv '" + report.string() + ".tmp' '" +
                   report.string() + "'\n",
               fs::perms(0755));
    // Waits for the report of one launch and removes it, so that the next call cannot read the old
    // one.
    auto ran = [&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = read_file(report);
        fs::remove(report);
        return text;
    };
    const std::vector<std::string> given = {
        "DESKTOP_STARTUP_ID=launcher_TIME1", "XDG_ACTIVATION_TOKEN=token",
        "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9333", "KEPT=given"};
    ASSERT_TRUE(platform::relaunch(bundle, "varnex", given));
    // KEPT shows that the rest of a given environment passes through and that only the three names
    // are taken out.
    EXPECT_EQ(ran(), "unset|unset|unset|given\n");

    // Without an environment given, this process's as it is, less the same.
    ::setenv("DESKTOP_STARTUP_ID", "launcher_TIME2", 1);
    ::setenv("XDG_ACTIVATION_TOKEN", "token", 1);
    ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9333", 1);
    ::setenv("KEPT", "current", 1);
    auto started = platform::relaunch(bundle, "varnex");
    // The variables were set in the test process itself. They are cleared before the assertion,
    // which returns on failure and would otherwise leave them to later tests. The started copy is
    // not affected: it has its own environment by now.
    for (const char* name :
         {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "WEBKIT_INSPECTOR_HTTP_SERVER", "KEPT"})
        ::unsetenv(name);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(ran(), "unset|unset|unset|current\n");
}

}  // namespace
