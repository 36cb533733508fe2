/*
 * Turns the menu tree into GTK widgets and acts on the items chosen. build_menu_bar goes through
 * the submenus: shown_items drops what does not apply, own_titles picks the letters, and
 * build_item makes each widget and ties it to its action. Clicks and bound keys both arrive as the
 * item's "activate" signal, which leads to the caller's callback for own items and to run_system
 * for system items. The items that act share one Context, kept alive by their signal handlers; its
 * window and web view are plain pointers, so both must still exist when an item is chosen.
 */
#include "platform/linux/desktop/menu_gtk.hpp"

#include "platform/linux/desktop/page_keys.hpp"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/linux/desktop/menu_mnemonics.hpp"

namespace platform::linux_backend {
namespace {

struct Context {
    GtkWindow* window;
    WebKitWebView* view;
    OwnItemActivated activated;
};

struct OwnItem {
    std::shared_ptr<Context> context;
    std::string id;
};

bool left_out(platform::MenuRole role) {
    return role == platform::MenuRole::Services || role == platform::MenuRole::Hide ||
           role == platform::MenuRole::HideOthers;
}

// The underscores are read twice: GTK marks the letter after each, and own_titles keeps own items
// off those letters. Moving one can therefore change the mnemonics of own items in the same menu.
const char* system_title(platform::MenuRole role) {
    switch (role) {
        case platform::MenuRole::About: return "_About";
        case platform::MenuRole::Undo: return "_Undo";
        case platform::MenuRole::Redo: return "_Redo";
        case platform::MenuRole::Cut: return "Cu_t";
        case platform::MenuRole::Copy: return "_Copy";
        case platform::MenuRole::Paste: return "_Paste";
        case platform::MenuRole::SelectAll: return "Select _All";
        case platform::MenuRole::Fullscreen: return "Toggle _Full Screen";
        case platform::MenuRole::Minimize: return "Mi_nimize";
        case platform::MenuRole::Zoom: return "_Zoom";
        default: return "";
    }
}

// The shortcut a system item shows. The web view does cut, copy, paste and select all itself
// (in the page, when the page lets the key pass), so those are shown but not bound; undo, redo
// and full screen it leaves to the window, so those are bound (keys go to the page first).
const char* system_shortcut(platform::MenuRole role) {
    switch (role) {
        case platform::MenuRole::Undo: return "<Control>z";
        case platform::MenuRole::Redo: return "<Control><Shift>z";
        case platform::MenuRole::Cut: return "<Control>x";
        case platform::MenuRole::Copy: return "<Control>c";
        case platform::MenuRole::Paste: return "<Control>v";
        case platform::MenuRole::SelectAll: return "<Control>a";
        case platform::MenuRole::Fullscreen: return "F11";
        default: return nullptr;
    }
}

// The application's icon (identity.hpp): of every window's icons, the one nearest the panel's
// logo size.
GdkPixbuf* about_logo() {
    constexpr int logo_size = 128;
    GList* icons = gtk_window_get_default_icon_list();
    GdkPixbuf* nearest = nullptr;
    for (GList* item = icons; item; item = item->next) {
        auto* icon = GDK_PIXBUF(item->data);
        // Strictly less, so a tie keeps the earlier icon. With widths 48, 96 and 256 the distances
        // are 80, 32 and 128, and the icon of 96 is chosen.
        if (!nearest || std::abs(gdk_pixbuf_get_width(icon) - logo_size) <
                            std::abs(gdk_pixbuf_get_width(nearest) - logo_size))
            nearest = icon;
    }
    // g_list_free releases only the list's links, not the icons. The reference taken here is the
    // caller's to give back; null means there are no default icons.
    if (nearest) g_object_ref(nearest);
    g_list_free(icons);
    return nearest;
}

void show_about(Context* context, const platform::MenuItem* item) {
    GtkWidget* about = gtk_about_dialog_new();
    gtk_window_set_transient_for(GTK_WINDOW(about), context->window);
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), item->about_name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), item->about_version.c_str());
    if (!item->about_summary.empty())
        gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about), item->about_summary.c_str());
    if (GdkPixbuf* logo = about_logo()) {
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), logo);
        g_object_unref(logo);
    }
    // The dialog is shown without a nested loop, so nothing here waits for it: it is destroyed on
    // its response, which closing it emits as well.
    g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(about);
}

// Holds a copy of the menu item, so the caller's menu tree may be gone by the time the item is
// chosen.
struct SystemItem {
    std::shared_ptr<Context> context;
    platform::MenuItem item;
};

void run_system(SystemItem* system) {
    Context* context = system->context.get();
    auto edit = [&](const char* command) {
        webkit_web_view_execute_editing_command(context->view, command);
    };
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(context->window));
    // A window that is not yet realised has no GdkWindow; it then counts as not full screen, and
    // the item asks for full screen.
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    switch (system->item.role) {
        case platform::MenuRole::About: show_about(context, &system->item); break;
        case platform::MenuRole::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
        case platform::MenuRole::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
        case platform::MenuRole::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
        case platform::MenuRole::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
        case platform::MenuRole::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
        case platform::MenuRole::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
        case platform::MenuRole::Fullscreen:
            if (state & GDK_WINDOW_STATE_FULLSCREEN)
                gtk_window_unfullscreen(context->window);
            else
                gtk_window_fullscreen(context->window);
            break;
        case platform::MenuRole::Minimize: gtk_window_iconify(context->window); break;
        case platform::MenuRole::Zoom:
            if (gtk_window_is_maximized(context->window))
                gtk_window_unmaximize(context->window);
            else
                gtk_window_maximize(context->window);
            break;
        default: break;
    }
}

void show_shortcut(GtkWidget* item, guint key, GdkModifierType modifiers) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
}

struct Accelerators {
    GtkAccelGroup* page_first;  // the page sees these keys before the menu does
    GtkAccelGroup* shell_keys;  // these act at once
};

// An own item's title with its mnemonic (menu_mnemonics.hpp).
GtkWidget* build_item(const platform::MenuItem& item, const std::string& own_title,
                      const std::shared_ptr<Context>& context, const Accelerators& groups) {
    // System items are bound in this group whatever their shell_key says; only own items choose
    // between the two.
    GtkAccelGroup* accelerators = groups.page_first;
    if (item.kind == platform::MenuItem::Kind::Separator) return gtk_separator_menu_item_new();
    if (item.kind == platform::MenuItem::Kind::Own) {
        GtkWidget* widget = gtk_menu_item_new_with_mnemonic(own_title.c_str());
        auto* own = new OwnItem{context, item.id};
        // The closure's destroy notify deletes `own` when the handler goes with its widget, and
        // with it one share of the Context.
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* own = static_cast<OwnItem*>(data);
                own->context->activated(own->id);
            }),
            own, [](gpointer data, GClosure*) { delete static_cast<OwnItem*>(data); },
            GConnectFlags(0));
        guint key = 0;
        GdkModifierType modifiers = GdkModifierType(0);
        // Empty or unreadable text leaves the item without a key; it can still be clicked.
        if (parse_accelerator(item.accelerator, &key, &modifiers))
            gtk_widget_add_accelerator(widget, "activate",
                                       item.shell_key ? groups.shell_keys : groups.page_first, key,
                                       modifiers, GTK_ACCEL_VISIBLE);
        return widget;
    }
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(system_title(item.role));
    auto* system = new SystemItem{context, item};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            run_system(static_cast<SystemItem*>(data));
        }),
        system, [](gpointer data, GClosure*) { delete static_cast<SystemItem*>(data); },
        GConnectFlags(0));
    if (const char* shortcut = system_shortcut(item.role)) {
        guint key = 0;
        GdkModifierType modifiers = GdkModifierType(0);
        // The strings from system_shortcut are in GTK's own notation, so GTK parses them;
        // parse_accelerator reads the "Ctrl+Z" form.
        gtk_accelerator_parse(shortcut, &key, &modifiers);
        if (item.role == platform::MenuRole::Fullscreen || item.role == platform::MenuRole::Undo ||
            item.role == platform::MenuRole::Redo)
            gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers,
                                       GTK_ACCEL_VISIBLE);
        else
            show_shortcut(widget, key, modifiers);
    }
    return widget;
}

// Leaving items out must not leave separators at an edge or two in a row.
std::vector<const platform::MenuItem*> shown_items(const platform::Submenu& submenu) {
    // These point into submenu.items, so the menu must stay unchanged while the result is used.
    // Take Services, separator, Copy, separator, Hide: Services is left out, the first separator
    // is dropped because the list is empty, Copy and the second separator go in, Hide is left out,
    // and the trailing separator is popped, which leaves Copy alone.
    std::vector<const platform::MenuItem*> out;
    for (const auto& item : submenu.items) {
        if (item.kind == platform::MenuItem::Kind::System && left_out(item.role)) continue;
        bool separator = item.kind == platform::MenuItem::Kind::Separator;
        if (separator && (out.empty() || out.back()->kind == platform::MenuItem::Kind::Separator))
            continue;
        out.push_back(&item);
    }
    while (!out.empty() && out.back()->kind == platform::MenuItem::Kind::Separator) out.pop_back();
    return out;
}

// The own items' titles with mnemonics that the menu's system items leave free, in item order
// (an empty string for the other items).
std::vector<std::string> own_titles(const std::vector<const platform::MenuItem*>& items) {
    // The system items' letters are fixed, so they are gathered from the whole menu before an own
    // item gets one. With Copy in the menu, taken holds "c", and a lone own item "Copy Link"
    // becomes "Copy _Link".
    std::string taken;
    std::vector<std::string> titles;
    for (const auto* item : items) {
        if (item->kind == platform::MenuItem::Kind::System)
            if (char letter = mnemonic_letter(system_title(item->role))) taken += letter;
        if (item->kind == platform::MenuItem::Kind::Own) titles.push_back(item->title);
    }
    auto marked = mnemonic_titles(titles, taken);
    std::vector<std::string> out;
    // Advances only on own items, in the order they were pushed to titles, so marked[next] belongs
    // to the current item. The output has one entry per item, because build_menu_bar indexes both
    // lists together.
    std::size_t next = 0;
    for (const auto* item : items)
        out.push_back(item->kind == platform::MenuItem::Kind::Own ? marked[next++] : "");
    return out;
}

}  // namespace

// Splits at "+", reads each piece but the last as a modifier and the last as the key.
// "CmdOrCtrl+Shift+W" gives Control and Shift in mods and the key w. On false, key and modifiers
// are left as they were, so callers must test the result.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* modifiers) {
    guint mods = 0;
    std::string last;
    std::stringstream parts(text);
    std::string part;
    std::vector<std::string> pieces;
    while (std::getline(parts, part, '+')) pieces.push_back(part);
    if (pieces.empty()) return false;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string& p = pieces[i];
        // Names are matched exactly, case included. One unknown modifier rejects the whole text,
        // so a key is not bound with fewer modifiers than were written.
        if (p == "CmdOrCtrl" || p == "CommandOrControl" || p == "Ctrl" || p == "Control")
            mods |= GDK_CONTROL_MASK;
        else if (p == "Shift")
            mods |= GDK_SHIFT_MASK;
        else if (p == "Alt" || p == "Option")
            mods |= GDK_MOD1_MASK;
        else if (p == "Super" || p == "Meta")
            mods |= GDK_SUPER_MASK;
        else
            return false;
    }
    last = pieces.back();
    guint value = 0;
    // A single character is taken in lower case because Shift travels in the modifiers, not in the
    // key. Longer pieces are looked up as GDK key names, such as F5 or Page_Down; since "+"
    // separates the pieces, that key has to be written "plus".
    if (last.size() == 1)
        value = gdk_unicode_to_keyval(g_ascii_tolower(last[0]));
    else
        value = gdk_keyval_from_name(last.c_str());
    if (value == 0 || value == GDK_KEY_VoidSymbol) return false;
    *key = value;
    *modifiers = GdkModifierType(mods);
    return true;
}

GtkWidget* build_menu_bar(const platform::Menu& menu, GtkWindow* window, WebKitWebView* view,
                          OwnItemActivated activated) {
    auto context = std::make_shared<Context>(Context{window, view, std::move(activated)});
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accelerators);
    // The window has taken its own reference to the group, so the one from creation can go.
    g_object_unref(accelerators);
    GtkAccelGroup* shell_keys = gtk_accel_group_new();
    mark_as_shell_keys(shell_keys);
    gtk_window_add_accel_group(window, shell_keys);
    g_object_unref(shell_keys);
    const Accelerators groups{accelerators, shell_keys};

    GtkWidget* bar = gtk_menu_bar_new();
    std::vector<std::string> titles;
    for (const auto& submenu : menu.submenus) titles.push_back(submenu.title);
    // The bar's titles compete only with one another; the items inside each menu get their letters
    // separately, in own_titles.
    auto top_titles = mnemonic_titles(titles);
    for (std::size_t index = 0; index < menu.submenus.size(); ++index) {
        const auto& submenu = menu.submenus[index];
        auto items = shown_items(submenu);
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(top_titles[index].c_str());
        GtkWidget* list = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(list), accelerators);
        auto item_titles = own_titles(items);
        for (std::size_t i = 0; i < items.size(); ++i)
            gtk_menu_shell_append(GTK_MENU_SHELL(list),
                                  build_item(*items[i], item_titles[i], context, groups));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), list);
        // A menu with nothing in it (Help, here) stays on the bar, insensitive, as a placeholder.
        if (items.empty()) gtk_widget_set_sensitive(top, FALSE);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    gtk_widget_show_all(bar);
    // Returned with GTK's floating reference, which the container that the bar is added to takes
    // over.
    return bar;
}

}  // namespace platform::linux_backend
