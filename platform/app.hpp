#pragma once
// The application in the seam between the platform-neutral core and a desktop backend
// (GTK/WebKitGTK on Linux now, AppKit/WKWebView later). The core names what it needs by
// operation; each subsystem has a header of its own beside this one with the small interface a
// backend implements (threads.hpp, time.hpp, window.hpp, dialogs.hpp, keychain.hpp, folders.hpp,
// session.hpp, instance.hpp, self_update.hpp, calls.hpp; menu.hpp and processes.hpp need none),
// and `Backend` runs the event loop and hands those interfaces out. Tests implement them with a
// fake.
//
// Threads: an App or Window handle may be copied and used from any thread. Operations that touch
// the toolkit are carried out on the main thread: called elsewhere, the handle posts them there
// and returns once posted (Threads::on_main makes that choice, here and in window.hpp only).
// The interfaces say which of their operations are main-thread only. Callbacks that the core
// hands in (completion of a script, a dialog's choice, menu and window events, the setup hook,
// timers) run on the main thread unless said otherwise.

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
#include "platform/folders.hpp"
#include "platform/instance.hpp"
#include "platform/keychain.hpp"
#include "platform/menu.hpp"
#include "platform/records.hpp"
#include "platform/result.hpp"
#include "platform/self_update.hpp"
#include "platform/session.hpp"
#include "platform/threads.hpp"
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

// ---- The application ---------------------------------------------------------------------------
class App;
using SetupHook = std::function<Status(App)>;
using RunHandler = std::function<void(App, RunEvent)>;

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

    // The event loop, on the main thread. run() returns the exit status: the first one asked for
    // (keep_exit_status, any thread), else the loop's own.
    virtual int run(RunHandler on_event) = 0;
    virtual void keep_exit_status(int status) = 0;
    virtual void exit(int status) = 0;  // main thread

    // The subsystems, each behind its own header; they live as long as the backend.
    virtual Threads& threads() = 0;
    virtual Clock& clock() = 0;
    virtual Windows& windows() = 0;
    virtual PageAccess& page_access() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Keychain& keychain() = 0;
    virtual RandomSource& random() = 0;
    virtual Folders& folders() = 0;
    virtual SelfUpdate& self_update() = 0;
    virtual Session& session() = 0;
    virtual Instance& instance() = 0;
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

    std::optional<Window> window(std::string_view label) const {
        auto found = backend_->windows().window(label);
        if (!found) return std::nullopt;
        return handle(std::move(found));
    }
    Result<Window> create_window(const WindowConfig& config) const {
        if (!threads().is_main_thread()) return fail("windows are created on the main thread");
        auto created = backend_->windows().create_window(config);
        if (!created) return created.error();
        return handle(std::move(created.value()));
    }
    // The handle the core holds for one of the backend's windows.
    Window handle(std::shared_ptr<WindowBackend> window) const {
        return Window(std::move(window), main_thread());
    }
    // The backend's threads, for what brings work to the main thread by itself (a page call's
    // answer): held weakly, it keeps nothing of the application alive.
    std::weak_ptr<Threads> main_thread() const {
        return std::shared_ptr<Threads>(backend_, &threads());
    }
    Status add_capability(platform::acl::Capability capability) const {
        return backend_->page_access().add_capability(std::move(capability));
    }

    bool on_main(std::function<void()> task) const { return threads().on_main(std::move(task)); }
    bool post(std::function<void()> task) const { return threads().post(std::move(task)); }
    Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) const {
        return backend_->clock().post_after(delay, std::move(task));
    }
    void spawn(std::function<void()> task) const { threads().spawn(std::move(task)); }
    Status start_worker(std::string name, std::function<void()> task) const {
        return threads().start_worker(std::move(name), std::move(task));
    }
    // Any thread: the first status asked for wins, even when the loop has already ended.
    void exit(int status) const {
        backend_->keep_exit_status(status);
        (void)on_main([weak = weak(), status] {
            if (auto backend = weak.lock()) backend->exit(status);
        });
    }
    int run(RunHandler on_event) const { return backend_->run(std::move(on_event)); }

    std::optional<std::filesystem::path> home_dir() const { return backend_->folders().home_dir(); }
    Result<std::filesystem::path> cache_dir() const { return backend_->folders().cache_dir(); }
    Result<std::filesystem::path> log_dir() const { return backend_->folders().log_dir(); }
    std::optional<std::filesystem::path> executable_path() const {
        return backend_->folders().executable_path();
    }

    // Any thread. When the loop has ended no dialog will ever show: `done` gets nullopt at once.
    void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) const {
        auto answer = std::make_shared<std::function<void(DialogChoice)>>(std::move(done));
        bool shown = on_main([weak = weak(), dialog = std::move(dialog), answer]() mutable {
            if (auto backend = weak.lock())
                backend->dialogs().show_message(std::move(dialog), std::move(*answer));
        });
        if (!shown && *answer) (*answer)(std::nullopt);
    }
    Keychain& keychain() const { return backend_->keychain(); }
    Status random_bytes(std::span<std::uint8_t> out) const {
        return backend_->random().random_bytes(out);
    }
    Result<std::shared_ptr<Updater>> updater() const { return backend_->self_update().updater(); }
    Status relaunch(const std::filesystem::path& bundle) const {
        return backend_->self_update().relaunch(bundle);
    }

    bool set_terminate_handler(TerminateHandler handler) const {
        return backend_->session().set_terminate_handler(std::move(handler));
    }
    // Any thread.
    void reply_to_terminate(bool allow) const {
        (void)on_main([weak = weak(), allow] {
            if (auto backend = weak.lock()) backend->session().reply_to_terminate(allow);
        });
    }
    void waiting_for_page(bool waiting) const {
        (void)on_main([weak = weak(), waiting] {
            if (auto backend = weak.lock()) backend->session().waiting_for_page(waiting);
        });
    }
    void release_single_instance() const {
        (void)on_main([weak = weak()] {
            if (auto backend = weak.lock()) backend->instance().release_single_instance();
        });
    }

    const std::shared_ptr<Backend>& backend() const { return backend_; }

private:
    Threads& threads() const { return backend_->threads(); }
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
