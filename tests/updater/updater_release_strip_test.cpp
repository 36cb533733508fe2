// varnex-release packs the bundle's programs stripped and keeps their symbols beside the
// release, where a crash report's build id finds them; the bundle it was given is left as it was.

#include <regex>

#include <gtest/gtest.h>

#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

// Callers search this text for section names as plain substrings. A dynamic symbol table is listed
// as .dynsym and so doesn't match .symtab, which strip removes.
std::string sections(const fs::path& file) {
    return run({"readelf", "-S", "-W", file.string()}).output;
}

// Gives the hex digits of the first build id readelf prints, or an empty string when there is
// none. Check for empty before splitting the id: substr(2) throws on a string shorter than two
// characters.
std::string build_id(const fs::path& file) {
    std::smatch found;
    std::string notes = run({"readelf", "-n", file.string()}).output;
    return std::regex_search(notes, found, std::regex("Build ID: *([0-9a-f]+)")) ? found[1].str()
                                                                                 : "";
}

TEST(ReleaseTool, PacksStrippedProgramsAndKeepsTheirSymbolsBeside) {
    // A program of this build with its debug information, as a RelWithDebInfo bundle has it.
    const fs::path program = VARNEX_INSTALL_HELPER;
    // Without debug information there is nothing to move into a symbol file, and the .debug_info
    // check on that file further down could not hold.
    if (sections(program).find(".debug_info") == std::string::npos)
        GTEST_SKIP() << "this build's programs carry no debug information";
    TempDir work;
    KeyPair key = make_key_pair(work.path(), "release");
    const fs::path bundle = work / "src/Varnex.app";
    make_bundle(bundle, "new");
    // copy_file fails on an existing target unless told to overwrite, and make_bundle may already
    // have put a program at this path.
    fs::copy_file(program, bundle / "Contents/MacOS/varnex", fs::copy_options::overwrite_existing);
    fs::create_directories(bundle / "Contents/Frameworks");
    // The same program under a second name has the same build id, so both packed files lead to one
    // symbol file.
    fs::copy_file(program, bundle / "Contents/Frameworks/libsame.so");
    // The target is relative, so the link still resolves once the bundle is unpacked elsewhere.
    fs::create_symlink("../MacOS/varnex", bundle / "Contents/Frameworks/link-to-varnex");
    const std::string before = read_file(bundle / "Contents/MacOS/varnex");

    Ran made = run({VARNEX_RELEASE_TOOL, "--bundle", bundle.string(), "--key", key.secret.string(),
                    "--base-url", "https://h/app", "--out", (work / "out").string()});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("wrote " + (work / "out/Varnex-1.42.0.debug.tar.gz").string()),
              std::string::npos)
        << made.output;
    EXPECT_EQ(read_file(bundle / "Contents/MacOS/varnex"), before) << "the bundle was changed";
    // A name starting with a dot here would be a working file or folder that the tool did not
    // clear away.
    for (const auto& entry : fs::directory_iterator(work / "out"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left " << entry.path();

    fs::create_directories(work / "package");
    fs::create_directories(work / "symbols");
    ASSERT_EQ(run({"tar", "-xzf", (work / "out/Varnex-1.42.0.app.tar.gz").string(), "-C",
                   (work / "package").string()})
                  .status,
              0);
    ASSERT_EQ(run({"tar", "-xzf", (work / "out/Varnex-1.42.0.debug.tar.gz").string(), "-C",
                   (work / "symbols").string()})
                  .status,
              0);
    // Taken from the unstripped program, so it is the reference for both the symbol file and the
    // packed copies.
    const std::string id = build_id(program);
    ASSERT_FALSE(id.empty());
    // The first two digits name the folder and the rest the file: an id of ab12cd is looked for at
    // .build-id/ab/12cd.debug, the layout debuggers search.
    const fs::path debug = work / "symbols/Varnex-1.42.0.debug/.build-id" / id.substr(0, 2) /
                           (id.substr(2) + ".debug");
    ASSERT_TRUE(fs::is_regular_file(debug)) << debug;
    EXPECT_EQ(build_id(debug), id);
    EXPECT_NE(sections(debug).find(".debug_info"), std::string::npos);
    for (const char* packed : {"Contents/MacOS/varnex", "Contents/Frameworks/libsame.so"}) {
        const fs::path file = work / "package/Varnex.app" / packed;
        const std::string shown = sections(file);
        EXPECT_EQ(shown.find(".debug_info"), std::string::npos) << packed << " is not stripped";
        EXPECT_EQ(shown.find(".symtab"), std::string::npos) << packed << " is not stripped";
        // The debug link is added when the symbols are split off, so a program that was merely
        // stripped would fail here.
        EXPECT_NE(shown.find(".gnu_debuglink"), std::string::npos) << packed;
        EXPECT_EQ(build_id(file), id) << packed;
        EXPECT_LT(fs::file_size(file), fs::file_size(program)) << packed;
    }
    // is_symlink looks at the entry itself, so a copy of the program packed in place of the link
    // fails.
    EXPECT_TRUE(fs::is_symlink(work / "package/Varnex.app/Contents/Frameworks/link-to-varnex"));
    EXPECT_EQ(fs::status(work / "package/Varnex.app/Contents/MacOS/varnex").permissions() &
                  fs::perms::owner_exec,
              fs::perms::owner_exec);
}

}  // namespace
