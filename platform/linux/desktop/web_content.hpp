#pragma once
// What a page meets in the web view besides the shell's bridge. Left alone, WebKit would decide
// these by itself (open a second window, drop files into Downloads, prompt for the camera, offer
// Back and Reload); here the shell decides each one, in a file of its own:
//
//   renderer_recovery.cpp  a web process that ends is logged and the page loaded again; a second
//                          end soon after asks the user (reload or quit) instead of looping
//   navigation.cpp         the window stays on the page's origin: a clicked link elsewhere opens
//                          in the browser (or the scheme's desktop handler), the rest is refused
//   new_windows.cpp        window.open, target=_blank and targeted forms never make a window:
//                          http(s) addresses from a user's gesture go to the default browser
//   downloads.cpp          a native save dialog decides where, before any byte is written
//   printing.cpp           window.print() shows the print dialog without a nested loop
//   permissions.cpp        the web view's permission requests, refused unless a grant allows
//   context_menu.cpp       a desktop app's context menu, the inspector in development runs only
//   developer_tools.cpp    development runs: the inspector (F12, Ctrl+Shift+I) and reload keys
//
// Beside these, with headers of their own: hand_over.hpp (what leaves the window, one address
// per gesture), and what a web app gets from its window: page_keys.hpp (keys reach the page
// first), page_zoom.hpp, full_screen.hpp, web_context.hpp (cookies kept, spelling).
//
// Navigation within the page's origin is untouched. Every function here runs on the main thread,
// once per web view, before the first load; what it attaches lives as long as the view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/acl/web_permissions.hpp"
#include "platform/dialogs.hpp"

namespace platform::linux_backend {

// What the renderer's recovery needs from the window around the view. Called on the main
// thread; `ask` shows a message dialog and hands back the choice, `close` asks for the window's
// close as its close button would.
struct RecoveryHooks {
    std::string page;  // the address the window was opened on
    std::function<bool()> page_server_running;
    std::function<void(MessageDialog, std::function<void(DialogChoice)>)> ask;
    std::function<void()> close;
};
void recover_renderer(WebKitWebView* view, RecoveryHooks hooks);

// `page`: the address the window was opened on; `also_shown`: origins (serialised) the window
// may show besides the page's own.
void keep_to_the_page(WebKitWebView* view, const std::string& page,
                      std::vector<std::string> also_shown);

void send_new_windows_out(WebKitWebView* view);

void ask_where_downloads_go(WebKitWebView* view);

void print_without_nested_loop(WebKitWebView* view);

void decide_permissions(WebKitWebView* view, std::vector<acl::WebGrant> grants);

void trim_context_menu(WebKitWebView* view, bool developer_tools);

// Development runs only: the inspector and the reload keys on `window`'s own accelerators.
// Without it the inspector stays off (WebKit's default), whatever the page does.
void offer_developer_tools(GtkWindow* window, WebKitWebView* view);

}  // namespace platform::linux_backend
