// Showing a window and focusing it are two requests: focus never puts a window on screen (a
// second launch asks for focus only), and showing does not need focus. Real windows under the
// test display, which has no window manager: the input focus is set directly.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/linux/desktop/focus.hpp"
#include "tests/desktop/spin_until.hpp"

namespace {

using namespace std::chrono_literals;
namespace backend = platform::linux_backend;

// Lets the X server and GTK settle: a window that was wrongly mapped shows up by then.
void settle() {
    gdk_display_sync(gdk_display_get_default());
    spin_until([] { return false; }, 200ms);
}

struct Windows : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void TearDown() override {
        for (GtkWidget* window : {ours, other})
            if (window) gtk_widget_destroy(window);
    }
    GtkWidget* ours = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
};

TEST_F(Windows, FocusLeavesAWindowOffScreenOffScreen) {
    // Never shown, and shown then hidden: focus maps neither.
    gtk_widget_realize(ours);
    backend::focus_window(GTK_WINDOW(ours));
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(ours));
    EXPECT_FALSE(gdk_window_is_viewable(gtk_widget_get_window(ours)));

    gtk_widget_show(ours);
    ASSERT_TRUE(spin_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(ours)); }));
    gtk_widget_hide(ours);
    backend::focus_window(GTK_WINDOW(ours));
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(ours));
    EXPECT_FALSE(gdk_window_is_viewable(gtk_widget_get_window(ours)));
}

TEST_F(Windows, ShowPutsTheWindowOnScreenAndFocusGivesItTheKeyboard) {
    gtk_widget_show(other);
    ASSERT_TRUE(spin_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(other)); }));
    backend::focus_window(GTK_WINDOW(other));
    ASSERT_TRUE(spin_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(other)); }));

    backend::show_window(GTK_WINDOW(ours));
    ASSERT_TRUE(spin_until([&] {
        return gtk_widget_get_window(ours) && gdk_window_is_viewable(gtk_widget_get_window(ours));
    }));
    backend::focus_window(GTK_WINDOW(ours));
    EXPECT_TRUE(spin_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(ours)); }));
    EXPECT_FALSE(gtk_window_has_toplevel_focus(GTK_WINDOW(other)));
}

}  // namespace
