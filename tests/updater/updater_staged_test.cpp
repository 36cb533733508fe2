// Installing a staged package as the exit does, while someone else works on the staged file:
// what is installed is what was checked, whatever happens to the file meanwhile; a release whose
// bundle is another version is refused. Signatures by the real minisign.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files/files.hpp"
#include "platform/updater/updater.hpp"
#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

class Staged : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new TempDir();
        key = new KeyPair(make_key_pair(keys->path(), "release"));
    }
    static void TearDownTestSuite() {
        delete key;
        delete keys;
    }

    void SetUp() override {
        make_bundle(bundle, "old", "varnex", "1.41.0");
        write_tar_gz(work / "good.tar.gz", bundle_entries("Varnex", "new"));
        write_tar_gz(work / "evil.tar.gz", bundle_entries("Varnex", "evil"));
        fs::create_directories(work / "updates");
        fs::copy_file(work / "good.tar.gz", staged);
    }

    platform::Release release(const std::string& version = "1.42.0", bool legacy = false) {
        return {
            version, std::nullopt, "", "https://127.0.0.1/p",
            sign(*key, work / "good.tar.gz", "Varnex " + version + " version:" + version, legacy)};
    }

    std::shared_ptr<platform::Updater> updater(std::function<void()> after_verify = {}) {
        platform::UpdaterConfig config;
        config.pubkey = key->pubkey_base64;
        config.current_version = "1.41.0";
        config.bundle = bundle;
        config.after_verify = std::move(after_verify);
        return platform::make_updater(config);
    }

    std::string marker() const { return read_file(bundle / "Contents/Resources/marker"); }

    static TempDir* keys;
    static KeyPair* key;
    TempDir work;
    fs::path bundle = work / "apps/Varnex.app";
    fs::path staged = work / "updates/1.42.0.update";
};
TempDir* Staged::keys;
KeyPair* Staged::key;

// The exit opens the staged file once and hands the descriptor on; between the signature check
// and the unpacking another process puts its own bundle there, by name or into the same file.
TEST_F(Staged, WhatIsUnpackedIsWhatWasChecked) {
    const std::string evil = read_file(work / "evil.tar.gz");
    struct Case {
        const char* name;
        std::function<void()> meddle;
    } cases[] = {
        {"renamed over the staged name", [&] { fs::rename(work / "evil.tar.gz", staged); }},
        {"rewritten in place",
         [&] {
             int fd = ::open(staged.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, evil.data(), evil.size()), ssize_t(evil.size()));
             ::close(fd);
         }},
        {"cut to nothing", [&] { fs::resize_file(staged, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_bundle(bundle, "old", "varnex", "1.41.0");
        write_file(work / "evil.tar.gz", evil);
        fs::remove(staged);
        fs::copy_file(work / "good.tar.gz", staged);
        bool meddled = false;
        auto installed = install_from(*updater([&] {
            c.meddle();
            meddled = true;
        }),
                                      release(), staged);
        ASSERT_TRUE(meddled);
        ASSERT_TRUE(installed) << installed.error().message;
        EXPECT_EQ(marker(), "new");
    }
}

TEST_F(Staged, FileChangedBeforeTheCheckIsRefused) {
    auto package = platform::files::open_regular(staged, platform::files::Links::refuse);
    ASSERT_TRUE(package);
    // The same inode, rewritten after the exit opened it: the check reads the new bytes.
    write_file(staged, read_file(work / "evil.tar.gz"));
    auto installed = updater()->install(release(), package->get());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "the package does not match its signature");
    EXPECT_EQ(marker(), "old");
}

// A legacy signature covers the bytes themselves, so the whole file is read to check it. Cut
// short and grown back again and again while it is checked, it must fail or pass, never bring the
// process down (a mapped file that shrinks raises SIGBUS on the next page touched).
TEST_F(Staged, LegacyCheckOfAFileCutShortMeanwhileNeverCrashes) {
    std::string big;  // random letters: the package stays megabytes, the check takes a while
    std::mt19937 letters(11);
    for (int i = 0; i < 8 << 20; ++i) big += char('a' + letters() % 26);
    auto entries = bundle_entries("Varnex", "new");
    entries.push_back({TarEntry::file, "Varnex.app/Contents/Resources/big", big});
    write_tar_gz(work / "good.tar.gz", entries);
    const std::string bytes = read_file(work / "good.tar.gz");
    write_file(staged, bytes);
    const auto legacy = release("1.42.0", /*legacy=*/true);
    auto checker = updater();

    std::atomic<bool> done{false};
    std::thread cutter([&] {
        int fd = ::open(staged.c_str(), O_WRONLY | O_CLOEXEC);
        while (!done) {
            (void)::ftruncate(fd, off_t(bytes.size() / 3));
            (void)::pwrite(fd, bytes.data(), bytes.size(), 0);
        }
        ::close(fd);
    });
    int passed = 0, refused = 0;
    for (int round = 0; round < 40; ++round) {
        auto checked = checker->verify(legacy, staged);
        if (checked)
            ++passed;
        else if (checked.error().message == "the package does not match its signature")
            ++refused;
        else
            ADD_FAILURE() << checked.error().message;
    }
    done = true;
    cutter.join();
    EXPECT_EQ(passed + refused, 40);

    // Whole again, the legacy package checks and installs.
    write_file(staged, bytes);
    auto installed = install_from(*checker, legacy, staged);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(marker(), "new");
}

// A release signed as 1.43.0 whose bundle says 1.42.0 would be installed, report 1.42.0, and be
// found newer and installed again at every start.
TEST_F(Staged, ReleaseWhoseBundleIsAnotherVersionIsRefused) {
    auto installed = install_from(*updater(), release("1.43.0"), staged);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message,
              "the package holds version 1.42.0, not the release's 1.43.0");
    // Its kind is how the exit tells this lasting fault of the release from a passing one.
    EXPECT_EQ(installed.error().kind, platform::ErrorKind::other_version);
    EXPECT_EQ(marker(), "old");
    for (const auto& entry : fs::directory_iterator(bundle.parent_path()))
        EXPECT_EQ(entry.path(), bundle) << "left beside the bundle";
}

// A tar stream that ends inside a pax header leaves libarchive without an error text. The install
// fails with a message of its own, in the shell's updater and in a process of its own alike, and
// what it had unpacked goes with its folder.
TEST_F(Staged, PackageCutInsideAPaxHeaderFailsCleanly) {
    auto entries = bundle_entries("Varnex", "new");
    // A name past the 100 bytes of a plain tar header needs a pax header of its own.
    entries.push_back(
        {TarEntry::file, "Varnex.app/Contents/Resources/" + std::string(120, 'n'), "x"});
    const std::string tar = tar_bytes(entries);
    std::size_t pax = std::string::npos;
    for (std::size_t at = 0; at + 512 <= tar.size() && pax == std::string::npos; at += 512)
        if (tar[at + 156] == 'x' && tar.compare(at + 257, 5, "ustar") == 0) pax = at;
    ASSERT_NE(pax, std::string::npos) << "no pax header in the test package";
    ASSERT_GT(pax, 0u) << "the entries before it must be unpacked first";
    write_gz(work / "good.tar.gz", tar.substr(0, pax + 512 + 10));
    fs::remove(staged);
    fs::copy_file(work / "good.tar.gz", staged);

    auto expect_clean = [&](const std::string& message) {
        EXPECT_NE(message.find("the package is damaged: "), std::string::npos) << message;
        EXPECT_EQ(marker(), "old");
        for (const auto& entry : fs::directory_iterator(bundle.parent_path()))
            EXPECT_EQ(entry.path(), bundle) << "left beside the bundle";
    };
    auto installed = install_from(*updater(), release(), staged);
    ASSERT_FALSE(installed);
    expect_clean(installed.error().message);

    Ran helper = run({VARNEX_INSTALL_HELPER, staged.string(), bundle.string(), "1.42.0"});
    EXPECT_EQ(helper.status, 1) << helper.output;  // not a signal: -1
    expect_clean(helper.output);
}

// The check by name refuses what is not a regular file at once: a FIFO would wait for a writer.
TEST_F(Staged, CheckByNameTakesOnlyARegularFile) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* error;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(staged.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(staged); }, "not a regular file"},
        {"symlink", [&] { fs::create_symlink(work / "good.tar.gz", staged); },
         "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(staged);
        c.plant();
        auto checked = updater()->verify(release(), staged);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message, "cannot open " + staged.string() + ": " + c.error);
    }
}

}  // namespace
