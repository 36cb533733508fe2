#pragma once
// The application menu as the core describes it; each backend renders it its own way (a menu
// bar in every window on Linux, the one menu bar on macOS).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform {

enum class MenuRole {
    About,
    Services,
    Hide,
    HideOthers,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
    Zoom
};

struct MenuItem {
    enum class Kind { Own, System, Separator };
    Kind kind = Kind::Separator;
    std::string id;           // own items
    std::string title;        // own items
    std::string accelerator;  // own items, "CmdOrCtrl+Shift+W" notation
    // Own items: the key acts before the page sees it (Quit, Close Window). Every other key goes
    // to the page first and reaches the menu only when the page lets it pass.
    bool shell_key = false;
    MenuRole role = MenuRole::About;
    std::string about_name;  // About: the product name, version and summary the panel shows
    std::string about_version;
    std::string about_summary;

    static MenuItem own(std::string id, std::string title, std::string accelerator) {
        MenuItem item;
        item.kind = Kind::Own;
        item.id = std::move(id);
        item.title = std::move(title);
        item.accelerator = std::move(accelerator);
        return item;
    }
    static MenuItem system(MenuRole role) {
        MenuItem item;
        item.kind = Kind::System;
        item.role = role;
        return item;
    }
    static MenuItem separator() { return MenuItem{}; }
};

struct Submenu {
    enum class Special { None, WindowMenu, HelpMenu };
    std::string title;
    std::vector<MenuItem> items;
    Special special = Special::None;
};

struct Menu {
    std::vector<Submenu> submenus;
};

class App;
using MenuBuilder = std::function<Result<Menu>(App)>;
using MenuHandler = std::function<void(App, const std::string& id)>;

}  // namespace platform
