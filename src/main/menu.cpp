/*
 * Builds the menu tree as data from the application record, and routes activations of the shell's
 * own items by identifier. The two functions are tied by the strings given to MenuItem::own:
 * menu_event compares the same literals, so renaming or adding an item means changing both. An
 * identifier that matches neither branch is ignored.
 */
#include "src/main/menu.hpp"

#include "app-record/record.hpp"
#include "src/main/close.hpp"
#include "src/page/page_events.hpp"
#include "src/page/window_label.hpp"

namespace varnex {

platform::Result<platform::Menu> build_menu(platform::App app) {
    using platform::MenuItem;
    using platform::MenuRole;
    using platform::Submenu;
    const auto& record = app.record();

    // Filled in before the tree is put together, because the braces below copy the item as it
    // stands then.
    auto about = MenuItem::system(MenuRole::About);
    about.about_name = record.product_name;
    about.about_version = record.version;
    about.about_summary = record.summary;

    // Quit and Close Window keep their keys whatever the page does, as a browser keeps its own.
    auto shell_key = [](MenuItem item) {
        // The item comes in by value, so the mark is set on a copy and the returned item is the
        // one to place in the tree.
        item.shell_key = true;
        return item;
    };

    platform::Menu menu;
    // With a menu_name of "Demo", the first submenu is titled "Demo" and its last item reads "Quit
    // Demo".
    menu.submenus = {
        Submenu{record.menu_name,
                {about, MenuItem::separator(), MenuItem::system(MenuRole::Services),
                 MenuItem::separator(), MenuItem::system(MenuRole::Hide),
                 MenuItem::system(MenuRole::HideOthers), MenuItem::separator(),
                 shell_key(MenuItem::own("quit", "Quit " + record.menu_name, "CmdOrCtrl+Q"))}},
        Submenu{"File",
                {MenuItem::own("search.open", "Search", "CmdOrCtrl+K"), MenuItem::separator(),
                 MenuItem::own("tab.close", "Close Tab", "CmdOrCtrl+W"),
                 shell_key(MenuItem::own("close-window", "Close Window", "CmdOrCtrl+Shift+W"))}},
        Submenu{"Edit",
                {MenuItem::system(MenuRole::Undo), MenuItem::system(MenuRole::Redo),
                 MenuItem::separator(), MenuItem::system(MenuRole::Cut),
                 MenuItem::system(MenuRole::Copy), MenuItem::system(MenuRole::Paste),
                 MenuItem::system(MenuRole::SelectAll)}},
        Submenu{"View", {MenuItem::system(MenuRole::Fullscreen)}},
        Submenu{"Window",
                {MenuItem::system(MenuRole::Minimize), MenuItem::system(MenuRole::Zoom)},
                Submenu::Special::WindowMenu},
        Submenu{"Help", {}, Submenu::Special::HelpMenu},
    };
    return menu;
}

void menu_event(platform::App app, const std::string& id) {
    auto window = app.window(page::window_label);
    if (!window) return;
    // Both identifiers take the same path, so neither ends anything by itself. The other two are
    // handed to the page as script, and a failed eval is dropped.
    if (id == "quit" || id == "close-window") {
        request_close(app);
    } else if (id == "search.open" || id == "tab.close") {
        (void)window->eval(page_events::menu_bar(id));
    }
}

}  // namespace varnex
