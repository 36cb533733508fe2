#pragma once
// The menu bar: the system's standard items, and four of the shell's own. "quit" and
// "close-window" start the close handshake, so the page is asked before anything ends;
// "search.open" and "tab.close" go to the page as "varnex-menu-bar" events. Built once when the
// application is built and never changed afterwards.

#include <string>

#include "platform/app.hpp"

namespace varnex {

// The whole tree. A backend leaves out the system items it has no meaning for (on Linux:
// Services, Hide, Hide Others).
platform::Result<platform::Menu> build_menu(platform::App app);

// Menu activations of the whole application; main thread. Nothing at all without a window
// "main", "quit" included. Identifiers compare exactly.
void menu_event(platform::App app, const std::string& id);

}  // namespace varnex
