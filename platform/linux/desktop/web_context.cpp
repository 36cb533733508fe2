#include "platform/linux/desktop/web_context.hpp"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace platform::linux_backend {
namespace {

void keep_cookies_across_runs(WebKitWebContext* context) {
    // WebKit's own data folder for the program ($XDG_DATA_HOME/<program name>), where it keeps
    // localStorage and IndexedDB: the default context's manager does not report it.
    gchar* store =
        g_build_filename(g_get_user_data_dir(), g_get_prgname(), "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 store, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(store);
}

// The locale's languages as dictionary names ("de_AT.UTF-8@euro" gives "de_AT"), most preferred
// first; English when the locale names none (the C locale of a bare session). WebKit leaves out
// those without an installed dictionary.
std::vector<std::string> spelling_languages() {
    std::vector<std::string> out;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string language(*name);
        language = language.substr(0, language.find_first_of(".@"));
        if (language.empty() || language == "C" || language == "POSIX") continue;
        bool seen = false;
        for (const auto& known : out) seen = seen || known == language;
        if (!seen) out.push_back(language);
    }
    if (out.empty()) out.push_back("en_US");
    return out;
}

void check_spelling(WebKitWebContext* context) {
    if (webkit_web_context_get_spell_checking_enabled(context)) return;
    std::vector<std::string> languages = spelling_languages();
    std::vector<const gchar*> names;
    for (const auto& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

// Runs before the widget's own handler and lets the press go on.
gboolean on_first_input(GtkWidget*, GdkEvent*, gpointer) {
    check_spelling(webkit_web_context_get_default());
    return FALSE;
}

}  // namespace

void set_up_web_context() {
    WebKitWebContext* context = webkit_web_context_get_default();
    keep_cookies_across_runs(context);
}

// Keys reach the window before its focus widget; the view takes its button presses itself.
void check_spelling_from_first_input(GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_first_input), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_first_input), nullptr);
}

}  // namespace platform::linux_backend
