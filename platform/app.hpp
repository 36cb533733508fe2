#pragma once
// The application in the seam between the platform-neutral core and a desktop backend
// (GTK/WebKitGTK on Linux now, AppKit/WKWebView later). The core names what it needs by
// operation; a backend implements `Backend` (and `WindowBackend`, window.hpp); tests implement
// them with a fake. The other subsystems have a header each beside this one.
//
// Threads: an App or Window handle may be copied and used from any thread. Operations that touch
// the toolkit are carried out on the main thread: called elsewhere they are posted there and
// return once posted (App::on_main is the one place that chooses). Callbacks that the core hands
// in (completion of a script, a dialog's choice, menu and window events, the setup hook, timers)
// run on the main thread unless said otherwise.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/acl/acl.hpp"
#include "platform/calls.hpp"
#include "platform/dialogs.hpp"
#include "platform/keychain.hpp"
#include "platform/menu.hpp"
#include "platform/records.hpp"
#include "platform/result.hpp"
#include "platform/time.hpp"
#include "platform/window.hpp"

// The product's own record (name, version, bundle id, updater settings, permissions) and the
// updater are named here and defined elsewhere: the seam hands them on and never looks inside.
// The core and each backend include app-record/record.hpp and platform/updater/updater.hpp where
// they read them.
namespace app_record {
struct Record;
}

namespace platform {

class Updater;

// ---- Run events --------------------------------------------------------------------------------
enum class RunEvent { Ready, ExitRequested, Exit };

// ---- Quit requests from the system -------------------------------------------------------------
enum class TerminateReply : unsigned { Cancel = 0, Now = 1, Later = 2 };

// ---- The application ---------------------------------------------------------------------------
class App;
using SetupHook = std::function<Status(App)>;
using RunHandler = std::function<void(App, RunEvent)>;
using SecondLaunch =
    std::function<void(App, std::vector<std::string> args, std::string working_folder)>;
using TerminateHandler = std::function<TerminateReply()>;

// What a program can know before its desktop toolkit loads: the same answers as App's
// log_dir() and executable_path().
struct EarlyStart {
    Result<std::filesystem::path> log_dir;
    std::optional<std::filesystem::path> executable;
};
using EarlyHook = std::function<void(const EarlyStart&)>;

class Backend {
public:
    virtual ~Backend() = default;

    virtual const app_record::Record& record() const = 0;
    virtual Records& records() = 0;

    virtual std::optional<Window> window(std::string_view label) = 0;
    virtual Result<Window> create_window(const WindowConfig& config) = 0;  // main thread
    virtual Status add_capability(acl::Capability capability) = 0;

    // ---- time and threads ----
    virtual bool is_main_thread() const = 0;
    virtual bool post(std::function<void()> task) = 0;  // to the main thread; false: dropped
    // To the main thread once `delay` has passed; an empty Timer when refused (task dropped).
    virtual Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual void spawn(std::function<void()> task) = 0;  // on the worker pool
    // A thread of its own for long or blocking work; nothing joins it.
    virtual Status start_worker(std::string name, std::function<void()> task) = 0;
    virtual void exit(int status) = 0;
    virtual int run(RunHandler on_event) = 0;  // main thread; returns the exit status

    virtual std::optional<std::filesystem::path> home_dir() = 0;
    virtual Result<std::filesystem::path> cache_dir() = 0;
    virtual Result<std::filesystem::path> log_dir() = 0;  // where a packaged run keeps its log
    virtual std::optional<std::filesystem::path> executable_path() = 0;

    // Main thread: App brings each call there.
    virtual void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) = 0;
    virtual Keychain& keychain() = 0;
    virtual Status random_bytes(std::span<std::uint8_t> out) = 0;
    virtual Result<std::shared_ptr<Updater>> updater() = 0;
    virtual Status relaunch(const std::filesystem::path& bundle) = 0;

    // The system's own quit requests (signals, session end) go to this handler.
    virtual bool set_terminate_handler(TerminateHandler handler) = 0;
    virtual void reply_to_terminate(bool allow) = 0;  // main thread, as App brings it there
    // Whether a close or quit is waiting for the page's answer; main thread, as above. The
    // session's end is held meanwhile where the system would otherwise end the application.
    virtual void waiting_for_page(bool waiting) = 0;
    virtual void release_single_instance() = 0;
};

class App {
public:
    explicit App(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

    const app_record::Record& record() const { return backend_->record(); }

    template <class T>
    std::shared_ptr<T> state() const {
        return backend_->records().get<T>();
    }
    template <class T>
    void manage(std::shared_ptr<T> record) const {
        backend_->records().manage(std::move(record));
    }

    std::optional<Window> window(std::string_view label) const { return backend_->window(label); }
    Result<Window> create_window(const WindowConfig& config) const {
        return backend_->create_window(config);
    }
    Status add_capability(acl::Capability capability) const {
        return backend_->add_capability(std::move(capability));
    }

    // The one choice between running now and posting: at once on the main thread, else posted
    // there. False when it had to be posted and was refused (the loop has ended).
    bool on_main(std::function<void()> task) const {
        if (!backend_->is_main_thread()) return backend_->post(std::move(task));
        task();
        return true;
    }
    bool post(std::function<void()> task) const { return backend_->post(std::move(task)); }
    Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) const {
        return backend_->post_after(delay, std::move(task));
    }
    void spawn(std::function<void()> task) const { backend_->spawn(std::move(task)); }
    Status start_worker(std::string name, std::function<void()> task) const {
        return backend_->start_worker(std::move(name), std::move(task));
    }
    void exit(int status) const { backend_->exit(status); }
    int run(RunHandler on_event) const { return backend_->run(std::move(on_event)); }

    std::optional<std::filesystem::path> home_dir() const { return backend_->home_dir(); }
    Result<std::filesystem::path> cache_dir() const { return backend_->cache_dir(); }
    Result<std::filesystem::path> log_dir() const { return backend_->log_dir(); }
    std::optional<std::filesystem::path> executable_path() const {
        return backend_->executable_path();
    }

    // Any thread. When the loop has ended no dialog will ever show: `done` gets nullopt at once.
    void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) const {
        auto answer = std::make_shared<std::function<void(DialogChoice)>>(std::move(done));
        bool shown = on_main([weak = weak(), dialog = std::move(dialog), answer]() mutable {
            if (auto backend = weak.lock())
                backend->show_message(std::move(dialog), std::move(*answer));
        });
        if (!shown && *answer) (*answer)(std::nullopt);
    }
    Keychain& keychain() const { return backend_->keychain(); }
    Status random_bytes(std::span<std::uint8_t> out) const { return backend_->random_bytes(out); }
    Result<std::shared_ptr<Updater>> updater() const { return backend_->updater(); }
    Status relaunch(const std::filesystem::path& bundle) const {
        return backend_->relaunch(bundle);
    }

    bool set_terminate_handler(TerminateHandler handler) const {
        return backend_->set_terminate_handler(std::move(handler));
    }
    // Any thread.
    void reply_to_terminate(bool allow) const {
        (void)on_main([weak = weak(), allow] {
            if (auto backend = weak.lock()) backend->reply_to_terminate(allow);
        });
    }
    void waiting_for_page(bool waiting) const {
        (void)on_main([weak = weak(), waiting] {
            if (auto backend = weak.lock()) backend->waiting_for_page(waiting);
        });
    }
    void release_single_instance() const { backend_->release_single_instance(); }

    const std::shared_ptr<Backend>& backend() const { return backend_; }

private:
    // What a task on its way to the main thread holds: never the application itself.
    std::weak_ptr<Backend> weak() const { return backend_; }

    std::shared_ptr<Backend> backend_;
};

// What `main` registers before the application is built, in the order it registers them.
struct AppSpec {
    // The product: the backend takes its name, bundle id, icon, permissions and updater settings.
    std::shared_ptr<const app_record::Record> record;
    SecondLaunch single_instance;  // packaged runs only; empty means no guard
    bool window_state = false;
    bool developer_tools = false;  // development runs: the web inspector and the reload keys
    // The environment the program started with ("NAME=value"), before the backend added its own
    // variables: what a relaunch after an update starts the new bundle with. None: the
    // environment as it is at the relaunch.
    std::optional<std::vector<std::string>> launch_environment;
    std::shared_ptr<Records> records = std::make_shared<Records>();
    CommandHandler commands;
    WindowEventHandler window_events;
    MenuBuilder menu;
    MenuHandler menu_events;
    // Runs once, on the main thread, as soon as this process is known to be the copy that runs
    // (at once without a single-instance guard), before the setup hook. Where the platform can
    // tell that before its toolkit loads, it runs then, so that what it starts (a child process)
    // starts beside the toolkit's own start. A copy that hands over to another never runs it.
    // It must start no thread: the platform may still set environment variables after it.
    EarlyHook early;
    SetupHook setup;
};

// Builds the application on the backend this program was linked with. Main thread only.
Result<App> build_app(AppSpec description);

}  // namespace platform
