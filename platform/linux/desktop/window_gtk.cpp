/*
 * Builds a toplevel window around a web view, runs scripts and window operations on it, and keeps
 * the backend's map from label to window. create_window checks the label, has WebWindow::create
 * assemble and wire the widgets, and stores the result. That stored pointer matters, because the
 * GTK signal handlers hold only a raw one. Public operations go through here(), which turns them
 * away once the window is gone. A close press travels from on_delete through close_requested to
 * the app's event handler and back as a yes or no. When the widget is destroyed, on_destroy marks
 * the object gone and has the registry drop it.
 */
#include "platform/linux/desktop/window_gtk.hpp"

#include <cstdio>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/app_gtk.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/file_drops.hpp"
#include "platform/linux/desktop/focus.hpp"
#include "platform/linux/desktop/full_screen.hpp"
#include "platform/linux/desktop/hand_over.hpp"
#include "platform/linux/desktop/menu_gtk.hpp"
#include "platform/linux/desktop/page_keys.hpp"
#include "platform/linux/desktop/page_transport.hpp"
#include "platform/linux/desktop/page_zoom.hpp"
#include "platform/linux/desktop/web_content.hpp"
#include "platform/linux/desktop/web_context.hpp"
#include "platform/linux/desktop/web_view.hpp"
#include "platform/linux/desktop/window_placement.hpp"

namespace platform::linux_backend {
namespace {

Error gone_error(const std::string& label) { return fail("the window \"" + label + "\" is gone"); }

// Carries the callback through WebKit's untyped user-data pointer: eval_with_result allocates it
// and result_ready frees it.
struct PendingResult {
    std::function<void(std::optional<std::string>)> done;
};

// The first script a page evaluates costs its web process several milliseconds. A no-op once
// each load has finished pays that early, so a close request's event is answered at once.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // The signal also comes for the earlier stages of a load, such as its start and commit; the
    // script is wanted once, at the end.
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_evaluate_javascript(view, "void 0", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

// Finishes what eval_with_result began. The callback gets the value as JSON text: a script ending
// in 1 + 1 gives "2" and one ending in null gives "null". An undefined value, one with no JSON
// form and a script that failed all give an empty optional, so the caller cannot tell these apart.
void result_ready(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingResult> pending(static_cast<PendingResult*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<std::string> json;
    if (value) {
        if (!jsc_value_is_undefined(value)) {
            if (char* text = jsc_value_to_json(value, 0)) {
                json = text;
                g_free(text);
            }
        }
        g_object_unref(value);
    }
    if (error) g_error_free(error);
    // The callback is the caller's code running below a C main loop, where an exception must not
    // unwind through GLib's frames.
    guarded("a script-result callback", [&] { pending->done(std::move(json)); });
}

}  // namespace

WebWindow::WebWindow(std::weak_ptr<LinuxBackend> backend, std::string label)
    : backend_(std::move(backend)), label_(std::move(label)) {}

// The handlers connected here take self as a raw pointer without a reference, so the caller must
// hold the returned pointer until "destroy" has run; create_window does that through windows_.
std::shared_ptr<WebWindow> WebWindow::create(LinuxBackend& backend, const WindowConfig& config) {
    auto self = std::make_shared<WebWindow>(backend.weak_from_this(), config.label);
    // The callbacks below are stored with the widgets and can run after the backend or this object
    // has ended, so they hold weak pointers and lock them at each call.
    std::weak_ptr<LinuxBackend> weak_backend = backend.weak_from_this();
    std::weak_ptr<WebWindow> weak_self = self;

    GtkWidget* window = gtk_application_window_new(backend.application());
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());

    // The spare view's processes have been starting since GTK came up (web_view.hpp).
    WebKitWebView* web_view = backend.take_spare_view();
    // Either way one full reference is held here; it is given back once the box has taken its own.
    if (!web_view) web_view = new_web_view();
    GtkWidget* view = GTK_WIDGET(web_view);
    attach_bridge(
        WEBKIT_WEB_VIEW(view), config.label,
        [weak_backend](IncomingCall call) {
            if (auto backend = weak_backend.lock()) backend->route_page_call(std::move(call));
        },
        backend.app().main_thread());
    take_file_drops(WEBKIT_WEB_VIEW(view), [weak_backend, weak_self](WindowEvent& event) {
        auto backend = weak_backend.lock();
        auto self = weak_self.lock();
        if (backend && self && !self->gone()) backend->window_event(self, event);
    });

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Set in both branches below: the later steps pack, measure and hide the bar without testing
    // for null.
    GtkWidget* bar = nullptr;
    if (backend.menu()) {
        bar = build_menu_bar(*backend.menu(), GTK_WINDOW(window), WEBKIT_WEB_VIEW(view),
                             [weak_backend](const std::string& id) {
                                 if (auto backend = weak_backend.lock())
                                     backend->menu_activated(id);
                             });
    } else {
        bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);  // the slot stays, of no height
    }
    check_spelling_from_first_input(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
    let_the_page_see_keys_first(GTK_WINDOW(window));
    hide_menu_bar_in_full_screen(WEBKIT_WEB_VIEW(view), bar);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), view, TRUE, TRUE, 0);
    g_object_unref(web_view);  // the box holds it now
    gtk_container_add(GTK_CONTAINER(window), column);
    // Shows the contents but not the toplevel, which waits for config.visible or show(). It has to
    // precede the measuring below, since GTK reports a height of 0 for a hidden widget.
    gtk_widget_show_all(column);

    // The configured size is the web view's: the menu bar adds its own height to the window.
    int bar_height = 0;
    gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height + bar_height);
    // With a bar 30 high, a minimum of 400 for the page becomes 430 for the window. An unset
    // minimum stays 0, so that the bar alone does not impose a limit.
    int min_height = config.min_height > 0 ? config.min_height + bar_height : 0;
    if (config.min_width > 0 || min_height > 0) {
        // Size hints hold with or without a window manager: GTK clamps its own requests to them.
        GdkGeometry geometry{};
        geometry.min_width = config.min_width;
        geometry.min_height = min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    // A saved placement replaces the size above; it is the window's own size, menu bar included.
    auto state_file = backend.window_state_file();
    // Has to follow gtk_window_set_default_size: without a saved entry, keep_placement takes the
    // default size as the window's normal geometry. The minimum passed includes the bar, as the
    // saved height does.
    if (state_file)
        keep_placement(GTK_WINDOW(window), config.label, *state_file, config.min_width, min_height,
                       log_line);
    // The zoom level is kept beside the placement, and only where the placement is.
    std::optional<std::filesystem::path> zoom_file;
    // For the label "main" this is page-zoom-main, in the state file's folder.
    if (state_file) zoom_file = state_file->parent_path() / ("page-zoom-" + config.label);
    zoom_with_keys(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), std::move(zoom_file));

    // Both pointers must be set before decide_web_content, which reads them.
    self->window_ = window;
    self->view_ = WEBKIT_WEB_VIEW(view);
    self->decide_web_content(backend, config);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

    focus_when_mapped(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    // Comes after the bridge, the content decisions and the load-changed handler, so that all of
    // them are in place when the page begins to load.
    webkit_web_view_load_uri(self->view_, config.url.c_str());
    if (config.visible) gtk_widget_show(window);
    return self;
}

// What WebKit would otherwise decide by itself (web_content.hpp).
void WebWindow::decide_web_content(LinuxBackend& backend, const WindowConfig& config) {
    std::weak_ptr<LinuxBackend> weak_backend = backend.weak_from_this();
    std::weak_ptr<WebWindow> weak_self = weak_from_this();
    RecoveryHooks hooks;
    hooks.page = config.url;
    hooks.page_server_running = config.page_server_running;
    // The label is copied into the hook, which may be called when the window object is gone. With
    // the backend gone no dialog appears and done is not called.
    hooks.ask = [weak_backend, label = label_](MessageDialog dialog,
                                               std::function<void(DialogChoice)> done) {
        dialog.parent = label;
        if (auto backend = weak_backend.lock())
            backend->app().show_message(std::move(dialog), std::move(done));
    };
    // The locked pointer keeps the object alive through both calls. If the handler destroys the
    // window itself while being asked, destroy_now finds gone_ set and does nothing.
    hooks.close = [weak_self] {
        // Not kept by the handler: gone, as the close button's delete-event would let it go.
        if (auto self = weak_self.lock(); self && !self->close_requested()) self->destroy_now();
    };
    recover_renderer(view_, std::move(hooks));
    count_user_gestures(view_);  // before what hands addresses over
    keep_to_the_page(view_, config.url,
                     config.also_shown);  // before the downloads' say on responses
    send_new_windows_out(view_);
    ask_where_downloads_go(view_);
    print_without_nested_loop(view_);
    decide_permissions(view_, config.web_grants);
    trim_context_menu(view_, backend.developer_tools());
    if (backend.developer_tools()) offer_developer_tools(GTK_WINDOW(window_), view_);
}

// As the window manager's close button: the handler decides whether the window goes.
bool WebWindow::close_requested() {
    auto backend = backend_.lock();
    if (!backend || gone_) return false;
    WindowEvent event = CloseRequested{};
    // The handler answers by changing the event in place. It may also destroy the window, which
    // drops the registry's reference; the temporary shared pointer holds the object during the
    // call, and afterwards only the local event is read.
    backend->window_event(shared_from_this(), event);
    return std::get<CloseRequested>(event).prevent;
}

// TRUE stops GTK's default handling and keeps the window; FALSE lets GTK destroy it, which leads
// to on_destroy.
gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    return guarded(
        "the close-request handler",
        [&]() -> gboolean {
            auto* self = static_cast<WebWindow*>(data);
            if (self->backend_.expired()) return FALSE;
            return self->close_requested() ? TRUE : FALSE;
        },
        TRUE);  // keep the window: the handshake's state is unknown
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
    // Keeps this object alive while the backend forgets it.
    auto self = static_cast<WebWindow*>(data)->shared_from_this();
    // From here window() treats the label as free, even though its entry is erased only a few
    // lines on.
    self->gone_ = true;
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (auto backend = self->backend_.lock()) backend->window_destroyed(self->label_, self.get());
}

// Runs op before returning, which is why callers may capture their arguments by reference. Success
// means that op was run, not that a script in it succeeded. The locked backend stays alive until
// op is done.
Status WebWindow::here(const char* operation, const std::function<void(WebWindow&)>& op) {
    auto backend = backend_.lock();
    if (!backend || gone_) return gone_error(label_);
    expect_main_thread(backend->threads(), operation);
    op(*this);
    return {};
}

Status WebWindow::eval(std::string script) {
    return here("eval", [&script](WebWindow& self) {
        webkit_web_view_evaluate_javascript(self.view_, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

// When the window is already gone the returned status says so and done is not called; otherwise
// result_ready calls it later from the main loop.
Status WebWindow::eval_with_result(std::string script,
                                   std::function<void(std::optional<std::string>)> done) {
    return here("eval_with_result", [&script, &done](WebWindow& self) {
        webkit_web_view_evaluate_javascript(
            self.view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
            nullptr, result_ready, new PendingResult{std::move(done)});
    });
}

Status WebWindow::show() {
    return here("show", [](WebWindow& self) { show_window(GTK_WINDOW(self.window_)); });
}

Status WebWindow::unminimize() {
    return here("unminimize",
                [](WebWindow& self) { gtk_window_deiconify(GTK_WINDOW(self.window_)); });
}

Status WebWindow::focus() {
    return here("focus", [](WebWindow& self) { focus_window(GTK_WINDOW(self.window_)); });
}

Status WebWindow::destroy() {
    return here("destroy", [](WebWindow& self) { self.destroy_now(); });
}

// GTK emits "destroy" within this call, so on return gone_ is set and the registry entry erased. A
// caller that goes on using the object needs a shared pointer of its own. A second call does
// nothing.
void WebWindow::destroy_now() {
    if (!gone_ && window_) gtk_widget_destroy(window_);
}

void WebWindow::hide_now() {
    if (!gone_ && window_) gtk_widget_hide(window_);
}

void WebWindow::save_placement() {
    if (!gone_ && window_) save_placement_now(GTK_WINDOW(window_));
}

// ---- the backend's window registry ----

std::shared_ptr<WindowBackend> LinuxBackend::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second->gone()) return nullptr;
    return it->second;
}

Result<std::shared_ptr<WindowBackend>> LinuxBackend::create_window(const WindowConfig& config) {
    expect_main_thread(main_, "create_window");
    // A window that is gone does not count, so its label can be used again at once.
    if (window(config.label)) return fail("a window labelled \"" + config.label + "\" exists");
    auto created = WebWindow::create(*this, config);
    {
        // The lock covers only the insertion. Building the window runs outside it, as window() and
        // window_destroyed() take the same mutex.
        std::lock_guard lock(mutex_);
        windows_[config.label] = created;
    }
    // The window now keeps the application running; destroying the last one ends the loop.
    release_hold();
    return std::shared_ptr<WindowBackend>(created);
}

Window LinuxBackend::handle(std::shared_ptr<WebWindow> window) { return app().handle(window); }

void LinuxBackend::window_event(const std::shared_ptr<WebWindow>& window, WindowEvent& event) {
    if (description_.window_events) description_.window_events(app(), handle(window), event);
}

GtkWindow* LinuxBackend::gtk_window(const std::string& label) {
    auto found = window(label);
    if (!found) return nullptr;
    // The downcast holds because create_window stores only WebWindow objects in the registry.
    return std::static_pointer_cast<WebWindow>(found)->gtk_window();
}

void LinuxBackend::window_destroyed(const std::string& label, const WebWindow* window) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    // Compares the object as well as the label: if a new "main" was registered while the old one
    // was still being destroyed, the old one's late call must leave the new entry alone.
    if (it != windows_.end() && it->second.get() == window) windows_.erase(it);
}

}  // namespace platform::linux_backend
