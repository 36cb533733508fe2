#pragma once
// The menu bar's place in each window. The menu tree from the core is kept by the backend; until
// it is rendered here the slot is an empty box of no height.

#include <gtk/gtk.h>

#include <optional>

#include "platform/platform.hpp"

namespace platform::gtk {

GtkWidget* make_menu_bar(const std::optional<Menu>& menu);

}  // namespace platform::gtk
