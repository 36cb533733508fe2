#include "platform/linux/web_storage.hpp"

#include <webkit2/webkit2.h>

namespace platform::linux_backend {

void keep_cookies_across_runs() {
    // WebKit's own data folder for the program ($XDG_DATA_HOME/<program name>), where it keeps
    // localStorage and IndexedDB: the default context's manager does not report it.
    gchar* store = g_build_filename(g_get_user_data_dir(), g_get_prgname(), "cookies.sqlite",
                                    nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 store, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(store);
}

}  // namespace platform::linux_backend
