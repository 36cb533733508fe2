// What the updater takes from the bundle and the record before it exists: the bundle of the
// running executable, the executable's name for a relaunch, and the configuration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/updater/bundle.hpp"
#include "platform/updater/configuration.hpp"

namespace {

namespace fs = std::filesystem;
using platform::updater::bundle_of;

// Owns a fresh folder and removes it with its contents at the end of the scope. If the folder
// could not be made the path stays empty, so a test must assert that it is not before building
// paths on it.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, hence a string of its own to write into.
        std::string pattern = (fs::temp_directory_path() / "varnex-bundle-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Makes the missing parent folders as well. The file gets no execute permission; these tests only
// need it to exist.
fs::path make_executable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
}

TEST(UpdaterBundle, OnlyExistingContentsMacOSOfAnAppFolder) {
    TempDir dir;
    // With an empty root the paths below would be relative and land in the working directory.
    ASSERT_FALSE(dir.path().empty());
    const auto& root = dir.path();
    make_executable(root / "Varnex.app/Contents/MacOS/varnex");
    // This and the next really exist on disk as spelled, so only the letter case of "App" or
    // "contents" can be the cause of their refusal.
    make_executable(root / "Upper.App/Contents/MacOS/varnex");
    make_executable(root / "Lower.app/contents/MacOS/varnex");
    fs::create_directories(root / "Empty.app/Contents/MacOS");  // the folders without the file
    struct Case {
        fs::path executable;
        std::optional<fs::path> bundle;
    };
    // The folders decide and not the file: Empty.app is a bundle without its executable, and a
    // path ending in " (deleted)", as Linux marks a replaced running file, still finds its bundle.
    const Case cases[] = {
        {root / "Varnex.app/Contents/MacOS/varnex", root / "Varnex.app"},
        {root / "Varnex.app/Contents/MacOS/varnex (deleted)", root / "Varnex.app"},
        {root / "Empty.app/Contents/MacOS/varnex", root / "Empty.app"},
        // The names fit, but no such folders: the bundle has gone, or never was.
        {root / "Gone.app/Contents/MacOS/varnex", std::nullopt},
        {"/nonexistent/Varnex.app/Contents/MacOS/varnex", std::nullopt},
        {root / "Upper.App/Contents/MacOS/varnex", std::nullopt},
        {root / "Lower.app/contents/MacOS/varnex", std::nullopt},
        {"varnex", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bundle_of(c.executable), c.bundle) << c.executable;
}

TEST(UpdaterBundle, ExecutableNameWithoutTheDeletedMarker) {
    struct Case {
        const char* executable;
        const char* name;
    };
    // The marker is removed once, only as an exact suffix with its leading space, and only if a
    // name remains. A path ending in a slash has no file name, so the result is empty.
    const Case cases[] = {
        {"/b/Varnex.app/Contents/MacOS/varnex", "varnex"},
        {"/b/Varnex.app/Contents/MacOS/varnex (deleted)", "varnex"},
        {"varnex (deleted) (deleted)", "varnex (deleted)"},  // only the one the kernel added
        {"/b/ (deleted)", " (deleted)"},                     // nothing but the marker: a name
        {"/b/varnex(deleted)", "varnex(deleted)"},
        {"/b/varnex (deleted)/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::updater::executable_name(c.executable), c.name) << c.executable;
}

TEST(UpdaterConfiguration, FromTheRecordWithTheRunningBundle) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    auto executable = make_executable(dir.path() / "Varnex.app/Contents/MacOS/varnex");

    app_record::Record record;
    record.version = "1.41.0";
    record.updater.endpoints = {"https://a.example/latest.json", "https://b.example/{{target}}"};
    record.updater.pubkey = "a2V5";
    record.updater.require_signed_version = false;
    record.updater.ca_file = "/etc/ca.pem";
    record.updater.unpacked_limit = 1234;
    record.updater.unpacked_entries_limit = 56;

    // The version comes from the record itself and the bundle from the executable's path; the
    // other values come from record.updater. The two limits differ, so a swap of them would show.
    auto config = platform::updater::updater_config(record, executable);
    // The {{target}} placeholder must arrive as written; it is not filled in at this stage.
    EXPECT_EQ(config.endpoints, record.updater.endpoints);
    EXPECT_EQ(config.pubkey, "a2V5");
    EXPECT_FALSE(config.require_signed_version);
    EXPECT_EQ(config.ca_file, "/etc/ca.pem");
    EXPECT_EQ(config.unpacked_limit, 1234u);
    EXPECT_EQ(config.unpacked_entries_limit, 56u);
    EXPECT_EQ(config.current_version, "1.41.0");
    EXPECT_EQ(config.bundle, dir.path() / "Varnex.app");

    // Outside a bundle there is nothing an install could replace.
    auto outside = dir.path() / "Gone.app/Contents/MacOS/varnex";
    // Where bundle_of gives no value, the configuration holds an empty path.
    EXPECT_EQ(platform::updater::updater_config(record, outside).bundle, fs::path());
}

}  // namespace
