// A renderer that ends (crash, kill, out of memory) leaves the window blank. The page is loaded
// again at once, so the user is back where the app starts; the bridge comes with it (its user
// scripts belong to the view, not to the process). A renderer that ends again within 30 s of
// that load would end again: the user is asked instead, and so is the user whose engine has
// gone, where loading the page again would only show an error.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto settle_time = std::chrono::seconds(30);

struct Recovery {
    WebKitWebView* view;  // the recovery lives as long as the view (object data on it)
    RecoveryHooks hooks;
    std::optional<Clock::time_point> reloaded_at;
    bool asking = false;
    // Cleared when the view goes; a dialog's late answer then does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

const char* const recovery_key = "varnex-renderer-recovery";

const char* why(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended";
    }
    return "ended";
}

void load_again(Recovery* recovery) {
    recovery->reloaded_at = Clock::now();
    webkit_web_view_load_uri(recovery->view, recovery->hooks.page.c_str());
}

void ask(Recovery* recovery, const char* detail) {
    recovery->asking = true;
    MessageDialog dialog;
    dialog.kind = MessageKind::Warning;
    dialog.title = g_get_application_name();  // the record's product name
    dialog.message = std::string("The page stopped working.\n\n") + detail;
    dialog.buttons = {"Reload", "Quit"};
    std::weak_ptr<bool> alive = recovery->alive;
    recovery->hooks.ask(std::move(dialog), [recovery, alive](DialogChoice choice) {
        if (alive.expired()) return;
        recovery->asking = false;
        // A dialog dismissed because its window is going (closed meanwhile) answers nothing.
        GtkWidget* view = GTK_WIDGET(recovery->view);
        if (gtk_widget_in_destruction(view) ||
            gtk_widget_in_destruction(gtk_widget_get_toplevel(view)))
            return;
        // Dismissing the dialog is no choice to quit: the page comes back.
        if (choice == std::size_t(1)) {
            log_line("info", "[Window] the user chose to quit after the page stopped");
            recovery->hooks.close();
            return;
        }
        log_line("info", "[Window] the user chose to load the page again");
        load_again(recovery);
    });
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* recovery = static_cast<Recovery*>(data);
    guarded("the renderer-recovery handler", [&] {
        std::string ended = std::string("[Window] the page's renderer ") + why(reason);
        if (recovery->asking) {
            log_line("error", ended + " while the user is asked");
            return;
        }
        bool server = !recovery->hooks.page_server_running || recovery->hooks.page_server_running();
        if (!server) {
            log_line("error", ended + " and the engine has ended; asking the user");
            ask(recovery, "Its engine is no longer running.");
            return;
        }
        if (recovery->reloaded_at && Clock::now() - *recovery->reloaded_at < settle_time) {
            log_line("error", ended + " again within 30 s of loading the page; asking the user");
            ask(recovery, "It stopped again soon after it was loaded.");
            return;
        }
        log_line("error", ended + "; loading the page again");
        load_again(recovery);
    });
}

}  // namespace

void recover_renderer(WebKitWebView* view, RecoveryHooks hooks) {
    auto* recovery = new Recovery{view, std::move(hooks)};
    g_object_set_data_full(G_OBJECT(view), recovery_key, recovery,
                           [](gpointer data) { delete static_cast<Recovery*>(data); });
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), recovery);
}

}  // namespace platform::linux_backend
