/*
 * Returns an empty vertical box whatever menu is passed in.
 */
#include "platform/linux/menu_bar.hpp"

namespace platform::gtk {

GtkWidget* make_menu_bar(const std::optional<Menu>&) {
    return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
}

}  // namespace platform::gtk
