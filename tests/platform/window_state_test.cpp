// Saved window placement: round trip, damaged files refused with a reason, fitting to screens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "platform/window_state/window_state.hpp"

namespace ws = platform::window_state;

namespace {

// One folder per process, shared by the tests that run in it, so each test uses names of its own.
// Only that folder is created, not any folders within the name.
std::filesystem::path scratch(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("varnex-ws-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowState, RoundTrip) {
    // The two folders in this name do not exist on a first run, so save has to create them.
    auto file = scratch("nested/folder/window-state.json");
    ws::States states;
    // The order is width, height, x, y, has_position, maximized, fullscreen. The negative x is a
    // legitimate position, as on a screen left of the main one.
    states["main"] = {1200, 700, -30, 40, true, true, false};
    ASSERT_TRUE(ws::save(file, states).ok());
    auto loaded = ws::load(file);
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->count("main"), 1u);
    const auto& p = loaded->at("main");
    EXPECT_EQ(p.width, 1200);
    EXPECT_EQ(p.height, 700);
    EXPECT_EQ(p.x, -30);
    EXPECT_EQ(p.y, 40);
    EXPECT_TRUE(p.has_position);
    EXPECT_TRUE(p.maximized);
    EXPECT_FALSE(p.fullscreen);
    for (auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "window-state.json");  // no temporary left behind
}

// A first start has no file yet, so absence is a success with no entries and not an error.
TEST(WindowState, MissingFileIsNoState) {
    auto loaded = ws::load(scratch("absent.json"));
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded->empty());
}

TEST(WindowState, DamagedFilesAreRefusedWithAReason) {
    // One bad entry refuses the whole file. Besides broken JSON this covers a missing or zero
    // size, numbers too large for an int (99999999999 is above 2147483647), a flag that is no
    // boolean, and an x without its y.
    const char* damaged[] = {
        "",
        "{",
        "[1,2]",
        "{\"main\": 5}",
        "{\"main\": {\"width\": 100}}",
        "{\"main\": {\"width\": \"wide\", \"height\": 100}}",
        "{\"main\": {\"width\": 0, \"height\": 100}}",
        "{\"main\": {\"width\": 1e12, \"height\": 100}}",
        "{\"main\": {\"width\": 99999999999, \"height\": 100}}",
        "{\"main\": {\"width\": 800, \"height\": 600, \"maximized\": \"yes\"}}",
        "{\"main\": {\"width\": 800, \"height\": 600, \"x\": 10}}",
        "\xff\xfe garbage",
    };
    auto file = scratch("damaged.json");
    for (const char* text : damaged) {
        write(file, text);
        auto loaded = ws::load(file);
        // Not an ASSERT, so the remaining texts are still tried; the check below then keeps the
        // error from being read on a success.
        EXPECT_FALSE(loaded.ok()) << text;
        if (!loaded.ok()) {
            EXPECT_FALSE(loaded.error().message.empty());
        }
    }
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// It has neither position nor flags, so those are optional in a file while the size is not.
const std::string good = R"({"main": {"width": 900, "height": 600}})";

// Whatever lies at the state file's name: the load (on the main thread) never blocks, never reads
// more than a small cap, refuses a link, and gives an error naming the file instead of throwing.
TEST(WindowState, LoadsOnlyASmallRegularFileOfItsOwn) {
    auto dir = scratch("kinds");
    auto file = dir / "window-state.json";
    struct Kind {
        const char* name;
        std::function<void()> make;
        // Otherwise a piece of text the error must contain, next to the file's path.
        const char* fault;  // empty: loads the entry for "main"
    } kinds[] = {
        {"regular", [&] { write(file, good); }, ""},
        {"folder", [&] { std::filesystem::create_directory(file); }, "not a regular file"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         "symbolic link"},
        {"link to a good file",
         [&] {
             write(dir / "elsewhere.json", good);
             std::filesystem::create_symlink(dir / "elsewhere.json", file);
         },
         "symbolic link"},
        {"oversized", [&] { write(file, good + std::string(64 * 1024, ' ')); }, "larger than"},
        {"deeply nested", [&] { write(file, std::string(30000, '[') + std::string(30000, ']')); },
         "not a JSON object"},
        {"label with a line break", [&] { write(file, "{\"a\\nb\": 5}"); },
         "the entry for \"a\\nb\" is not an object"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // remove_all deletes a link itself and not its target, so this also clears the link to
        // /dev/zero. Each kind thus starts with an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        kind.make();
        auto loaded = ws::load(file);
        if (!*kind.fault) {
            ASSERT_TRUE(loaded.ok()) << loaded.error().message;
            EXPECT_EQ(loaded->at("main").width, 900);
            continue;
        }
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().message.find(file.string()), std::string::npos)
            << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(kind.fault), std::string::npos)
            << loaded.error().message;
    }
    std::filesystem::remove_all(dir);
}

// The save replaces what is at the name (a link, a FIFO) and never writes through it; a folder
// there is left as it is and the save fails.
TEST(WindowState, SaveNeverWritesThroughWhatIsInItsPlace) {
    auto dir = scratch("save");
    auto file = dir / "window-state.json";
    auto victim = dir / "victim";
    ws::States states;
    // The fields left out take their defaults; only the width is compared after the load.
    states["main"] = {1000, 700};
    struct Kind {
        const char* name;
        std::function<void()> make;
        bool saved;
    } kinds[] = {
        {"link to a victim", [&] { std::filesystem::create_symlink(victim, file); }, true},
        {"dangling link to a victim's name",
         [&] {
             // Without its target the link dangles, and a write through it would create the victim
             // anew.
             std::filesystem::remove(victim);
             std::filesystem::create_symlink(victim, file);
         },
         true},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, true},
        {"folder", [&] { std::filesystem::create_directories(file / "inside"); }, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Written again for every kind, and before make(), since one kind removes it.
        write(victim, "precious");
        kind.make();
        auto saved = ws::save(file, states);
        EXPECT_EQ(saved.ok(), kind.saved);
        // If the victim is there it must be unchanged. If the kind removed it, symlink_status must
        // find nothing at that name, not even a link.
        if (std::filesystem::exists(victim))
            EXPECT_EQ(read(victim), "precious");
        else
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
        if (kind.saved) {
            // symlink_status does not follow links, so a link left in place fails here even if it
            // leads to a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
            auto loaded = ws::load(file);
            ASSERT_TRUE(loaded.ok()) << loaded.error().message;
            EXPECT_EQ(loaded->at("main").width, 1000);
        } else {
            // The folder is not empty, so this shows that it was neither replaced nor cleared.
            EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(WindowState, FitsPlacementsToScreens) {
    // Two screens side by side: the second covers x from 1920 to 4479 and y from 0 to 1439.
    std::vector<ws::Rect> screens = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    struct Case {
        ws::Placement in;
        // The expected values put the position first, while a Placement starts with the size.
        int x, y, width, height;
    } cases[] = {
        {{1400, 900, 100, 100, true}, 100, 100, 1400, 900},    // on screen: unchanged
        {{1400, 900, 2000, 50, true}, 2000, 50, 1400, 900},    // on the second screen
        {{2400, 1300, 2000, 50, true}, 2000, 50, 2400, 1300},  // big, but fits the second
        {{1400, 900, 9000, 9000, true}, 260, 90, 1400, 900},   // off every screen
        {{1400, 900, -1390, 100, true}, 260, 90, 1400, 900},   // only a sliver visible
        {{3000, 2000, 0, 0, true}, 0, 0, 1920, 1080},          // larger than its screen
        {{300, 200, 5000, 5000, true}, 720, 340, 480, 400},    // never below the minimum
    };
    for (const auto& c : cases) {
        // The last two arguments are the minimum width and height.
        auto out = ws::fit_to_screens(c.in, screens, 480, 400);
        EXPECT_EQ(out.x, c.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(out.y, c.y) << c.in.x << "," << c.in.y;
        EXPECT_EQ(out.width, c.width) << c.in.x << "," << c.in.y;
        EXPECT_EQ(out.height, c.height) << c.in.x << "," << c.in.y;
    }
}

}  // namespace
