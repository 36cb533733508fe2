// The menu tree as data, and what each activation does.
#include <gtest/gtest.h>

#include "src/main/close.hpp"
#include "src/main/menu.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;
using platform::MenuItem;
using platform::MenuRole;
using platform::Submenu;
using Kind = MenuItem::Kind;

// One line per item, so a whole submenu compares as a list.
std::string describe(const MenuItem& item) {
    // Separators and own items return straight away. A system item leaves the switch and is told
    // apart by its role alone, so the role of the other two kinds is never read.
    switch (item.kind) {
        case Kind::Separator: return "---";
        case Kind::Own:
            // The suffix appears only when shell_key is set, so an item that wrongly gains or
            // loses that flag shows up as a changed line: quit ends in "the shell's key",
            // tab.close ends at its accelerator.
            return "own " + item.id + " | " + item.title + " | " + item.accelerator +
                   (item.shell_key ? " | the shell's key" : "");
        case Kind::System: break;
    }
    switch (item.role) {
        case MenuRole::About: return "about " + item.about_name + " " + item.about_version;
        case MenuRole::Services: return "services";
        case MenuRole::Hide: return "hide";
        case MenuRole::HideOthers: return "hide others";
        case MenuRole::Undo: return "undo";
        case MenuRole::Redo: return "redo";
        case MenuRole::Cut: return "cut";
        case MenuRole::Copy: return "copy";
        case MenuRole::Paste: return "paste";
        case MenuRole::SelectAll: return "select all";
        case MenuRole::Fullscreen: return "fullscreen";
        case MenuRole::Minimize: return "minimize";
        case MenuRole::Zoom: return "zoom";
    }
    // Reached only by a role value with no case above. No expected line is "?", so such an item
    // fails the comparison instead of passing unnoticed.
    return "?";
}

// Keeps the items in menu order, so a swapped pair fails as well as a missing one. A submenu
// without items gives an empty list, which is what Help expects.
std::vector<std::string> describe(const Submenu& submenu) {
    std::vector<std::string> lines;
    for (const auto& item : submenu.items) lines.push_back(describe(item));
    return lines;
}

TEST(menu_tree, MatchesTheShellsMenuBar) {
    auto fake = fake::make_app();
    auto built = varnex::build_menu(fake.app);
    ASSERT_TRUE(built.ok());
    // A reference into built, which therefore has to stay alive until the loop below is done.
    const auto& menus = built->submenus;
    // Taken from the record rather than written out, so a new version number needs no change in
    // the expected About line.
    const auto& version = fake.app.record().version;

    using Lines = std::vector<std::string>;
    struct Expected {
        std::string title;
        Submenu::Special special;
        Lines items;
    };
    const Expected expected[] = {
        {"Varnex",
         Submenu::Special::None,
         {"about Varnex " + version, "---", "services", "---", "hide", "hide others", "---",
          "own quit | Quit Varnex | CmdOrCtrl+Q | the shell's key"}},
        {"File",
         Submenu::Special::None,
         {"own search.open | Search | CmdOrCtrl+K", "---",
          "own tab.close | Close Tab | CmdOrCtrl+W",
          "own close-window | Close Window | CmdOrCtrl+Shift+W | the shell's key"}},
        {"Edit",
         Submenu::Special::None,
         {"undo", "redo", "---", "cut", "copy", "paste", "select all"}},
        {"View", Submenu::Special::None, {"fullscreen"}},
        {"Window", Submenu::Special::WindowMenu, {"minimize", "zoom"}},
        {"Help", Submenu::Special::HelpMenu, {}},
    };
    // Has to be fatal: the loop runs to menus.size() and uses the same index for expected, so a
    // surplus menu would read past the end of the array.
    ASSERT_EQ(menus.size(), std::size(expected));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i].title, expected[i].title);
        EXPECT_EQ(menus[i].special, expected[i].special) << expected[i].title;
        EXPECT_EQ(describe(menus[i]), expected[i].items) << expected[i].title;
    }
}

// A fake app with a managed close record and one window called "main". The member initialisers run
// first; the constructor body then registers the record and adds the window, so a test starts with
// no request made and no script run.
struct Shell {
    Shell() {
        auto close = std::make_shared<varnex::CloseState>();
        // Long enough that the wait for the page's answer plays no part in these tests.
        close->wait = 10min;
        app.manage(close);
        main = backend->add_window("main");
    }
    // Counts the close requests: 0 on a fresh Shell, 1 after the first request. It shows that a
    // request was made even where no window was destroyed.
    std::uint64_t serial() const { return varnex::closing(app)->serial; }

    // Members are initialised in the order of declaration, and backend and app are both taken from
    // fake, so fake has to stay above them.
    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeBackend> backend = fake.backend;
    platform::App app = fake.app;
    std::shared_ptr<fake::FakeWindow> main;
};

TEST(menu_event, ReactsToTheFourOwnIdentifiersOnly) {
    // Compared character for character with the script the window received. The event is
    // cancelable so that the page can hold the close back, and the same script serves quit and
    // close-window.
    const std::string close_event =
        "window.dispatchEvent(new CustomEvent('varnex-close-request', { cancelable: true }))";
    struct Case {
        std::string id;
        std::vector<std::string> scripts;
        std::uint64_t serial;
    };
    const Case cases[] = {
        {"quit", {close_event}, 1},
        {"close-window", {close_event}, 1},
        {"search.open",
         {"window.dispatchEvent(new CustomEvent('varnex-menu-bar', { detail: 'search.open' }))"},
         0},
        {"tab.close",
         {"window.dispatchEvent(new CustomEvent('varnex-menu-bar', { detail: 'tab.close' }))"},
         0},
        {"Quit", {}, 0},  // case-sensitive
        {"TAB.CLOSE", {}, 0},
        {"copy", {}, 0},
        {"", {}, 0},
        {"quit ", {}, 0},
    };
    // A new Shell for each case keeps scripts and serials from adding up; with a shared one,
    // close-window would find serial 2 after quit had already made request 1.
    for (const auto& c : cases) {
        Shell shell;
        varnex::menu_event(shell.app, c.id);
        EXPECT_EQ(shell.main->scripts(), c.scripts) << c.id;
        EXPECT_EQ(shell.serial(), c.serial) << c.id;
        EXPECT_EQ(shell.main->destroys(), 0) << c.id;  // nothing closes at once
    }
}

TEST(menu_event, WithoutAWindowNothingHappensQuitIncluded) {
    for (auto id : {"quit", "close-window", "search.open", "tab.close"}) {
        Shell shell;
        // A second window remains after "main" is removed, so the test also shows that the event
        // is not sent to some other window in its place.
        auto other = shell.backend->add_window("other");
        shell.backend->remove_window("main");
        varnex::menu_event(shell.app, id);
        EXPECT_EQ(shell.serial(), 0u) << id;
        EXPECT_TRUE(other->scripts().empty()) << id;
        // Quit goes through the close request of the main window, so without that window it does
        // not end the app by another way either.
        EXPECT_FALSE(shell.backend->exit_status().has_value()) << id;
    }
}

TEST(menu_event, EvaluationErrorsAreDiscarded) {
    Shell shell;
    // From here the window turns scripts down and records none. The menu event has no result to
    // report this through, so the test only checks that the call returns and leaves the window in
    // place.
    shell.main->refuse_scripts(true);
    varnex::menu_event(shell.app, "tab.close");
    EXPECT_TRUE(shell.main->scripts().empty());
    EXPECT_EQ(shell.main->destroys(), 0);
}

}  // namespace
