#pragma once
// Renders the core's menu tree as a GTK menu bar. Own items call back with their identifier;
// system items map to what GTK and WebKit offer (About shows name and version, Edit items are
// the web view's editing commands, full screen, minimize, zoom toggles maximised). Services,
// Hide and Hide Others have no meaning here and are left out. Accelerators go on the window, so
// they work while the web view has the focus. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/menu.hpp"

namespace platform::linux_backend {

using OwnItemActivated = std::function<void(const std::string& id)>;

GtkWidget* build_menu_bar(const platform::Menu& menu, GtkWindow* window, WebKitWebView* view,
                          OwnItemActivated activated);

// "CmdOrCtrl+Shift+W" → key and modifiers; false when the text is not an accelerator.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* modifiers);

}  // namespace platform::linux_backend
