#pragma once
// One toplevel window: a vertical box with the menu bar's slot above a WebKitWebView.
//
// The handle may outlive the window. `gone_` turns true in the window's "destroy" signal, on the
// main thread; from then on every operation fails softly. The operations are main-thread only
// (platform::Window brings them there); widget pointers are read and written on the main thread
// only, and only while the window lives.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/window.hpp"

namespace platform::linux_backend {

class LinuxBackend;

class WebWindow final : public WindowBackend, public std::enable_shared_from_this<WebWindow> {
public:
    // Main thread. Builds the widgets, starts loading config.url, shows the window if asked.
    static std::shared_ptr<WebWindow> create(LinuxBackend& backend, const WindowConfig& config);

    WebWindow(std::weak_ptr<LinuxBackend> backend, std::string label);

    const std::string& label() const override { return label_; }
    bool gone() const override { return gone_; }
    Status eval(std::string script) override;
    Status eval_with_result(std::string script,
                            std::function<void(std::optional<std::string>)> done) override;
    Status show() override;
    Status unminimize() override;
    Status focus() override;
    Status destroy() override;

    // Main thread: destroys the widgets without a close request.
    void destroy_now();
    // Main thread: takes the window off the screen, keeping its widgets.
    void hide_now();
    // Main thread: writes the window's placement now (the loop that would have saved it ended).
    void save_placement();
    // Main thread, while the window lives.
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
    WebKitWebView* web_view() const { return view_; }

private:
    // Runs `op` now, on the main thread; fails when the window is gone.
    Status here(const char* operation, const std::function<void(WebWindow&)>& op);

    void decide_web_content(LinuxBackend& backend, const WindowConfig& config);
    // Raises the close request the window manager's close button raises; true when the handler
    // kept the window. Main thread.
    bool close_requested();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    std::weak_ptr<LinuxBackend> backend_;
    std::string label_;
    std::atomic<bool> gone_{false};
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace platform::linux_backend
