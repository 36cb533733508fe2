#pragma once
// The GTK 3 / WebKitGTK 4.1 backend: one object per process behind platform::App.
//
// Threads: the constructor, start(), run() and everything that touches a widget run on the main
// thread (the one that called build_app). Other threads reach it through post(); the operations
// the seam marks "any thread" take `mutex_` only for the few fields they share.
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
#include "platform/linux/desktop_module.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/linux/page_calls.hpp"
#include "platform/linux/quit_signals.hpp"
#include "platform/linux/session_hold.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/web_view.hpp"

namespace platform::linux_backend {

class WebWindow;

class LinuxBackend final : public Backend,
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

    std::optional<Window> window(std::string_view label) override;
    Result<Window> create_window(const WindowConfig& config) override;
    Status add_capability(acl::Capability capability) override;

    bool is_main_thread() const override { return main_.is_current(); }
    bool post(std::function<void()> task) override { return main_.post(std::move(task)); }
    Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        return main_.post_after(delay, std::move(task));
    }
    void spawn(std::function<void()> task) override;
    Status start_worker(std::string name, std::function<void()> task) override {
        return linux_backend::start_worker(name, std::move(task));
    }
    void exit(int status) override;
    int run(RunHandler on_event) override;

    std::optional<std::filesystem::path> home_dir() override;
    Result<std::filesystem::path> cache_dir() override;
    Result<std::filesystem::path> log_dir() override;
    std::optional<std::filesystem::path> executable_path() override;

    void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) override;
    Keychain& keychain() override;
    Status random_bytes(std::span<std::uint8_t> out) override;
    Result<std::shared_ptr<Updater>> updater() override;
    Status relaunch(const std::filesystem::path& bundle) override;

    bool set_terminate_handler(TerminateHandler handler) override;
    void reply_to_terminate(bool allow) override;
    void waiting_for_page(bool waiting) override;
    void release_single_instance() override;  // single instance: gives the bus name back

    // ---- inside the backend ----
    App app() { return App(shared_from_this()); }
    MainThread& main_thread() { return main_; }
    // The menu the builder gave, if any; rendered into each window's menu slot.
    const std::optional<Menu>& menu() const { return menu_; }
    GtkApplication* application() const { return application_; }
    bool developer_tools() const { return description_.developer_tools; }
    // The view started ahead of the first window, once: a full reference, or null.
    WebKitWebView* take_spare_view();
    // Where window placements are kept; nothing when window state is off.
    std::optional<std::filesystem::path> window_state_file();

    // From the widgets' own signals, main thread.
    void window_event(const std::shared_ptr<WebWindow>& window, WindowEvent& event);
    void window_destroyed(const std::string& label, const WebWindow* window);
    void route_page_call(IncomingCall call) { route_call(*this, std::move(call)); }
    void menu_activated(const std::string& id);

    // The page calls' view of the backend (page_calls.hpp), main thread.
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
    MainThread main_;
    common::WorkerPool workers_{4};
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
    std::shared_ptr<Updater> updater_;
};

}  // namespace platform::linux_backend
