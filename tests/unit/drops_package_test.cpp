// The package test of dropped items: the extension rule, and which folders count as packages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "src/page/package.hpp"

namespace {

// The second check pins has_extension to whether extension returns a value at all, not to whether
// that value is non-empty. "/a/a.." therefore counts as having an extension although its text is
// empty, while "/a/.app" has none.
TEST(drops_package, ExtensionRule) {
    struct Case {
        const char* path;
        std::optional<std::string_view> extension;
    };
    const Case cases[] = {
        {"/Applications/Tool.app", "app"},
        {"Tool.app", "app"},
        {"/a/b/archive.tar.gz", "gz"},
        {"/a/.app", std::nullopt},  // a leading dot only: a hidden name
        {"/a/.hidden.app", "app"},
        {"/a/a..", ""},  // a dot past the first character: empty extension
        {"/a/..", std::nullopt},
        {"/a/.", std::nullopt},
        {"..", std::nullopt},
        {"/a/plain", std::nullopt},
        {"/a.app/plain", std::nullopt},  // only the last component counts
        {"/a/Tool.app/", "app"},         // trailing separators are not components
        {"/a/Tool.app/.", "app"},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnex::drops::extension(c.path), c.extension) << c.path;
        EXPECT_EQ(varnex::drops::has_extension(c.path), c.extension.has_value()) << c.path;
    }
}

// Owns one folder for the length of a test and deletes it with everything inside on destruction.
// Don't copy an instance: the first copy to die would remove the folder under the other.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string. If it fails, path_ stays empty, and the destructor then has nothing to remove.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnex-pkg-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(drops_package, DirectoriesWithBundleExtensionsOnly) {
    TempDir dir;
    // With an empty path the names below would be created in the working directory, so the test
    // stops here.
    ASSERT_FALSE(dir.path().empty());
    for (auto name : {"X.app", "Kit.framework", "Tool.APP", "Pane.prefPane", "Pane2.prefpane",
                      "Plain", "data.txt", ".app", "a..", "Setup.pkg"})
        std::filesystem::create_directory(dir / name);
    std::ofstream(dir / "File.app") << "not a folder";
    std::filesystem::create_directory_symlink(dir / "X.app", dir / "link-to-bundle.app");
    std::filesystem::create_directory_symlink(dir / "X.app", dir / "link-without-extension");
    std::string bad_utf8 = dir / "Bad\xff.app";
    std::filesystem::create_directory(bad_utf8);

    struct Case {
        std::string path;
        bool package;
    };
    // The case with the embedded NUL gives the length 2 explicitly to keep both bytes. Read as a C
    // string it would end at "X.app", a real package, so the expected false shows that the path
    // isn't cut at the NUL.
    const Case cases[] = {
        {dir / "X.app", true},
        {dir / "Kit.framework", true},
        {dir / "Setup.pkg", true},
        {dir / "Tool.APP", true},  // extensions match ignoring ASCII case
        {dir / "Pane.prefPane", true},
        {dir / "Pane2.prefpane", true},
        {dir / "X.app/", true},
        {dir / "link-to-bundle.app", true},  // symlinks are followed
        {dir / "link-without-extension", false},
        {dir / "File.app", false},  // a file, not a folder
        {dir / "Plain", false},
        {dir / "data.txt", false},
        {dir / ".app", false},
        {dir / "a..", false},
        {dir / "Missing.app", false},
        {bad_utf8, false},  // exists, but the bytes are not UTF-8
        {std::string(dir / "X.app") + std::string("\0x", 2), false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(varnex::drops::is_package(c.path), c.package) << c.path;
}

}  // namespace
