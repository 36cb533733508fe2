// File drags told to the page: the texts of the paths, the detail objects byte for byte, and
// delivery through the one queue in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "src/page/drops.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using varnex::drops::Told;

// Builds the exact script text a window should receive. The detail is pasted in as it stands, so
// callers pass finished JSON.
std::string script(const std::string& detail) {
    return "window.dispatchEvent(new CustomEvent('varnex-drop', { detail: " + detail + " }))";
}

TEST(drops_named, ReplacesEachMaximalSubpartOfIllFormedUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, text;
    };
    // "a\xFF" and "b" are separate literals because a hex escape takes every hex digit that
    // follows, and b is one. In F1 80 80 E1 80 C2, the first three bytes begin a four-byte
    // sequence that never gets its fourth, E1 80 lacks its third, and C2 stands alone at the end:
    // three subparts, so three replacement characters.
    const Case cases[] = {
        {"/Users/me/Résumé.pdf", "/Users/me/Résumé.pdf"},
        {"\xF0\x9F\x93\x81 \xE2\x82\xAC", "\xF0\x9F\x93\x81 \xE2\x82\xAC"},  // 4- and 3-byte
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                        // overlong lead: each byte alone
        {"\xE0\x80\x80", fffd + fffd + fffd},             // E0 needs A0..BF next
        {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xE2\x82", fffd},                               // truncated: one maximal subpart
        {"\xF0\x9F\x93", fffd},
        {"\xE2\x82x", fffd + "x"},
        {"\xF1\x80\x80\xE1\x80\xC2", fffd + fffd + fffd},
        // The Unicode Standard's example of maximal subparts.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {"", ""},
    };
    // All cases go through a single call, so the comparison also catches a path that is dropped,
    // merged or moved.
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        paths.push_back(c.bytes);
        texts.push_back(c.text);
    }
    EXPECT_EQ(varnex::drops::named(paths), texts);  // same order, one text per path
}

std::string detail(const Told& told) { return varnex::drops::detail_of(told).dump(); }

// The keys come out in alphabetical order: packages, paths, type, x, y. Coordinates are written as
// floating point even when whole, so the 3 given to DragOver appears as 3.0.
TEST(drops_detail, ObjectsAreWrittenInKeyOrderByteForByte) {
    using namespace platform;
    // Only a drop carries "packages". An enter lists its paths without it, even when one of them
    // ends in .app.
    EXPECT_EQ(detail(varnex::drops::told_for(DragEnter{{"/a/x.txt", "/b/Tool.app"}, 120.0, 48.5})),
              R"({"paths":["/a/x.txt","/b/Tool.app"],"type":"enter","x":120.0,"y":48.5})");
    EXPECT_EQ(detail(varnex::drops::told_for(DragOver{3, -7.25})),
              R"({"type":"over","x":3.0,"y":-7.25})");
    EXPECT_EQ(detail(varnex::drops::told_for(DragLeave{})), R"({"type":"leave"})");
    // Neither path exists on disk, so Y.app isn't a package in spite of its extension. The empty
    // list is still written rather than left out.
    EXPECT_EQ(
        detail(varnex::drops::told_for(DragDrop{{"/nowhere/x.txt", "/nowhere/Y.app"}, 0, 1})),
        R"({"packages":[],"paths":["/nowhere/x.txt","/nowhere/Y.app"],"type":"drop","x":0.0,"y":1.0})");
    EXPECT_EQ(detail(varnex::drops::told_for(DragDrop{{}, 1, 2})),
              R"({"packages":[],"paths":[],"type":"drop","x":1.0,"y":2.0})");
    // This expectation is an ordinary literal because a raw string would keep \xEF\xBF\xBD as text
    // instead of turning it into the three bytes of U+FFFD.
    EXPECT_EQ(detail(varnex::drops::told_for(DragEnter{{"bad\xFF"}, 1, 2})),
              "{\"paths\":[\"bad\xEF\xBF\xBD\"],\"type\":\"enter\",\"x\":1.0,\"y\":2.0}");
    // JSON has no spelling for NaN or infinity, so such coordinates must arrive as null.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(detail(varnex::drops::told_for(DragOver{nan, -inf})),
              R"({"type":"over","x":null,"y":null})");
}

// Given the general WindowEvent, told_for returns an optional, empty for events that aren't drags.
// Callers must test it before dereferencing, as is done here for the leave.
TEST(drops_detail, WindowEventsThatAreNotDragsTellNothing) {
    platform::WindowEvent close = platform::CloseRequested{};
    EXPECT_FALSE(varnex::drops::told_for(close).has_value());
    platform::WindowEvent leave = platform::DragLeave{};
    ASSERT_TRUE(varnex::drops::told_for(leave).has_value());
    EXPECT_EQ(detail(*varnex::drops::told_for(leave)), R"({"type":"leave"})");
    platform::WindowEvent drop = platform::DragDrop{{"/p"}, 1, 2};
    auto told = varnex::drops::told_for(drop);
    ASSERT_TRUE(told && std::holds_alternative<varnex::drops::Dropped>(*told));
}

// Removes its folder in the destructor, so it must outlive every check that looks at the disk.
// is_package depends on what really exists there, which is why the drop test needs real folders.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnex-drop-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    bool ok() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

// B.app comes before A.framework in the drop, so a sorted list would fail. notes.txt is never
// created and Contents has no extension, so both appear among the paths only. The folder with the
// bad byte exists but is no package; in the paths it shows with a replacement character.
TEST(drops_detail, DropListsPackagesAmongThePathsInDropOrder) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (auto name : {"B.app", "A.framework", "Contents", "bad\xFF.app"})
        std::filesystem::create_directory(dir / name);
    std::vector<std::string> paths = {dir / "notes.txt", dir / "B.app", dir / "Contents",
                                      dir / "bad\xFF.app", dir / "A.framework"};
    auto json = varnex::drops::detail_of(varnex::drops::Dropped{paths, 10, 20});
    EXPECT_EQ(json["packages"], (platform::Json{dir / "B.app", dir / "A.framework"}));
    EXPECT_EQ(json["paths"], platform::Json(varnex::drops::named(paths)));
    EXPECT_EQ(json["type"], "drop");
}

// One gesture through TELLER to a fake window, then a drop to a window closed meanwhile: the
// page sees the gesture in order, and the lost drop does not stop what comes after it.
TEST(drops_delivery, InOrderAndPastAGoneWindow) {
    auto fake = fake::make_app();
    auto main = fake.backend->add_window("main");
    platform::Window window = fake.app.handle(main);
    using namespace platform;
    varnex::drops::tell_drop(fake.app, window, varnex::drops::told_for(DragEnter{{"/a"}, 1, 1}));
    // Each step has its own x, so a lost, merged or reordered event changes the list compared
    // below.
    for (int i = 0; i < 20; ++i)
        varnex::drops::tell_drop(fake.app, window,
                                 varnex::drops::told_for(DragOver{double(i), 0.5}));
    varnex::drops::tell_drop(fake.app, window, varnex::drops::told_for(DragDrop{{"/a"}, 2, 2}));

    std::vector<std::string> expected = {
        script(R"({"paths":["/a"],"type":"enter","x":1.0,"y":1.0})")};
    // The x values are doubles in the JSON, so step 7 has to read "x":7.0, hence the ".0" after
    // the integer.
    for (int i = 0; i < 20; ++i)
        expected.push_back(script(R"({"type":"over","x":)" + std::to_string(i) + R"(.0,"y":0.5})"));
    expected.push_back(script(R"({"packages":[],"paths":["/a"],"type":"drop","x":2.0,"y":2.0})"));
    // Delivery happens on another thread, so the test polls. Waiting for at least the expected
    // number lets surplus scripts reach the exact comparison below instead of running into the
    // time limit.
    ASSERT_TRUE(fake::eventually([&] { return main->scripts().size() >= expected.size(); }));
    EXPECT_EQ(main->scripts(), expected);

    auto closing = fake.backend->add_window("closing");
    // From here on eval on this window fails and records nothing, as for a window closed while the
    // drop was on its way.
    closing->set_gone(true);
    auto next = fake.backend->add_window("next");
    varnex::drops::tell_drop(fake.app, fake.app.handle(closing),
                             varnex::drops::told_for(DragDrop{{"/lost"}, 0, 0}));
    varnex::drops::tell_drop(fake.app, fake.app.handle(next), varnex::drops::told_for(DragLeave{}));
    // The lost drop was queued before this leave, so once the leave has arrived the drop has
    // already been tried. That is why the closed window can be checked below without a wait of its
    // own.
    ASSERT_TRUE(fake::eventually([&] { return next->scripts().size() == 1; }));
    EXPECT_EQ(next->scripts()[0], script(R"({"type":"leave"})"));
    EXPECT_TRUE(closing->scripts().empty());

    // One delivery thread for the process, started through the seam of the first application
    // that tells a drop (this one, unless the test repeats in the same process).
    static bool told_before = false;
    // exchange returns the old value, so only the first run in this process takes the first
    // branch. A repeated run finds the thread already there and must see no new worker.
    if (!std::exchange(told_before, true))
        EXPECT_EQ(fake.backend->workers_started(), std::vector<std::string>{"drop delivery"});
    else
        EXPECT_TRUE(fake.backend->workers_started().empty());
    // A second application delivers without starting a worker of its own, which shows that the
    // thread is shared by the process and not tied to one backend.
    auto other = fake::make_app();
    auto elsewhere = other.backend->add_window("main");
    varnex::drops::tell_drop(other.app, other.app.handle(elsewhere),
                             varnex::drops::told_for(DragLeave{}));
    ASSERT_TRUE(fake::eventually([&] { return elsewhere->scripts().size() == 1; }));
    EXPECT_TRUE(other.backend->workers_started().empty());
}

}  // namespace
