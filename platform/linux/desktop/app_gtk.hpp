#pragma once
// The GTK 3 / WebKitGTK 4.1 backend: one object per process behind platform::App. It runs the
// loop and is itself the windows, dialogs, session, single-instance and page-access interfaces
// (their state is the application's); the threads, folders, random source, keychain and self
// update are objects of their own that it hands out.
//
// Threads: the constructor, start(), run() and everything that touches a widget run on the main
// thread (the one that called build_app); the portable handles bring every other call there
// (platform/threads.hpp). The operations the seam marks "any thread" take `mutex_` only for the
// few fields they share.
//
// Lifetime of the loop: the application is held while no window exists (during the setup hook,
// while the engine starts, and while a start-failure dialog is the only thing on screen). The
// hold is released when the first window is created, so destroying the last window ends the loop.
//
// Start-up order: the early hook runs as soon as this copy is known to run (in the program,
// before the module loaded, when the bus answered; else right after the registration). Then GTK
// starts, and at once the spare web view starts its processes (web_view.hpp); the registration
// on the bus, the menu and the loop's first activation (the setup hook) follow while they start.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app-record/record.hpp"
#include "platform/app.hpp"
#include "platform/common/worker_pool.hpp"
#include "platform/linux/desktop/calls_gtk.hpp"
#include "platform/linux/desktop/folders_xdg.hpp"
#include "platform/linux/desktop/instance_gtk.hpp"
#include "platform/linux/desktop/quit_signals.hpp"
#include "platform/linux/desktop/self_update_module.hpp"
#include "platform/linux/desktop/session_hold.hpp"
#include "platform/linux/desktop/threads_glib.hpp"
#include "platform/linux/desktop/web_view.hpp"
#include "platform/linux/loader/desktop_module.hpp"
#include "platform/linux/secret_service/random_getrandom.hpp"

namespace platform::linux_backend {

class WebWindow;

class LinuxBackend final : public Backend,
                           public Windows,
                           public PageAccess,
                           public Dialogs,
                           public Session,
                           public Instance,
                           public PageCallHost,
                           public std::enable_shared_from_this<LinuxBackend> {
public:
    LinuxBackend(AppSpec description, Prelude prelude);
    ~LinuxBackend() override;

    // Builds the GtkApplication, starts GTK and the spare web view, and calls the menu builder
    // once. Main thread.
    Status start();

    const app_record::Record& record() const override { return *description_.record; }
    Records& records() override { return *description_.records; }

    int run(RunHandler on_event) override;
    void keep_exit_status(int status) override;
    void exit(int status) override;

    Threads& threads() override { return main_; }
    Clock& clock() override { return main_; }
    Windows& windows() override { return *this; }
    PageAccess& page_access() override { return *this; }
    Dialogs& dialogs() override { return *this; }
    Keychain& keychain() override;
    RandomSource& random() override { return random_; }
    Folders& folders() override { return folders_; }
    SelfUpdate& self_update() override { return self_update_; }
    Session& session() override { return *this; }
    Instance& instance() override { return *this; }

    // ---- Windows (window_gtk.cpp) ----
    std::shared_ptr<WindowBackend> window(std::string_view label) override;
    Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig& config) override;
    // ---- PageAccess (calls_gtk.cpp) ----
    Status add_capability(acl::Capability capability) override;
    // ---- Dialogs (dialogs_gtk.cpp) ----
    void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) override;
    // ---- Session (session_gtk.cpp) ----
    bool set_terminate_handler(TerminateHandler handler) override;
    void reply_to_terminate(bool allow) override;
    void waiting_for_page(bool waiting) override;
    // ---- Instance (app_gtk.cpp): gives the bus name back ----
    void release_single_instance() override;

    // ---- inside the backend ----
    App app() { return App(shared_from_this()); }
    Window handle(std::shared_ptr<WebWindow> window);
    // The menu the builder gave, if any; rendered into each window's menu slot.
    const std::optional<Menu>& menu() const { return menu_; }
    GtkApplication* application() const { return application_; }
    bool developer_tools() const { return description_.developer_tools; }
    // The view started ahead of the first window, once: a full reference, or null.
    WebKitWebView* take_spare_view();
    // Where window placements are kept; nothing when window state is off.
    std::optional<std::filesystem::path> window_state_file() {
        if (!description_.window_state) return std::nullopt;
        return folders_.window_state_file();
    }

    // From the widgets' own signals, main thread.
    void window_event(const std::shared_ptr<WebWindow>& window, WindowEvent& event);
    void window_destroyed(const std::string& label, const WebWindow* window);
    void route_page_call(IncomingCall call) { route_call(*this, std::move(call)); }
    void menu_activated(const std::string& id);

    // The page calls' view of the backend (calls_gtk.hpp), main thread.
    const acl::Registry& registry() override { return access_; }
    bool dispatch(Call call) override;
    GtkWindow* gtk_window(const std::string& label) override;
    void aside(std::function<void()> work, std::function<void()> done) override;

private:
    static void on_activate(GtkApplication*, gpointer self);
    void activate();
    void run_setup();
    void run_early();       // the early hook, if the program has not run it
    void second_launch();   // single instance: a later activation
    void quit(int status);  // main thread
    void on_quit_signal(int signal);
    static void on_session_query_end(GtkApplication*, gpointer self);
    SessionHold* session_hold();  // made on first use, once the application is on the bus
    void release_hold();

    AppSpec description_;
    Prelude prelude_;
    GlibThreads main_;
    common::WorkerPool page_chores_{1};  // large page-call arguments: parsed and freed here
    acl::Registry access_;
    std::optional<Menu> menu_;
    GtkApplication* application_ = nullptr;
    RunHandler on_event_;
    bool activated_ = false;
    bool held_ = false;
    bool in_setup_ = false;
    bool quitting_ = false;
    bool terminate_pending_ = false;  // a quit answered Later waits for reply_to_terminate
    std::shared_ptr<SessionHold> session_hold_;
    WebKitWebView* spare_view_ = nullptr;
    std::unique_ptr<QuitSignals> quit_signals_;
    Standing standing_ = Standing::First;  // single instance: a second copy only hands over

    std::mutex mutex_;                // guards the fields below, shared with other threads
    std::optional<int> exit_status_;  // the first status asked for wins
    TerminateHandler terminate_;
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
    std::unique_ptr<Keychain> keychain_;
    KernelRandom random_;
    XdgFolders folders_;
    ModuleSelfUpdate self_update_;
};

}  // namespace platform::linux_backend
