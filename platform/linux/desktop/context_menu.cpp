// The right-click menu keeps what a desktop app offers (editing, spelling, copy link or image,
// media controls) and drops the browser in it: Back, Forward, Stop, Reload, opening a link or an
// image in a new window, saving one to disk. It is a list of what stays rather than of what goes,
// so an item a later WebKit adds stays out until it is looked at. Inspect Element stays in
// development runs only (WebKit offers it only there anyway, with developer extras on).
#include <cstdio>
#include <vector>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

bool kept(WebKitContextMenuAction action, bool developer_tools) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE: return true;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return developer_tools;
        default: return false;
    }
}

// Leaves `menu` with the kept items, and no separator at an edge or next to another. True when
// anything is left.
bool trim(WebKitContextMenu* menu, bool developer_tools) {
    std::vector<WebKitContextMenuItem*> drop;
    bool after_item = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            if (!after_item || pending_separator)
                drop.push_back(item);
            else
                pending_separator = item;
            continue;
        }
        WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
        bool keep = submenu
                        ? trim(submenu, developer_tools)
                        : kept(webkit_context_menu_item_get_stock_action(item), developer_tools);
        if (!keep) {
            drop.push_back(item);
            continue;
        }
        after_item = true;
        pending_separator = nullptr;
    }
    if (pending_separator) drop.push_back(pending_separator);
    for (auto* item : drop) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) > 0;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    auto show = [&]() -> gboolean {
        // Nothing left: no menu at all rather than an empty one.
        return trim(menu, GPOINTER_TO_INT(data) != 0) ? FALSE : TRUE;
    };
    return guarded("the context-menu handler", show, TRUE);
}

}  // namespace

void trim_context_menu(WebKitWebView* view, bool developer_tools) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu),
                     GINT_TO_POINTER(developer_tools ? 1 : 0));
}

}  // namespace platform::linux_backend
