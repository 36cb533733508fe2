#pragma once
// The seam between the platform-neutral core and a desktop backend (GTK/WebKitGTK on Linux now,
// AppKit/WKWebView later). The core names what it needs by operation; a backend implements
// `Backend` and `WindowBackend`; tests implement them with a fake.
//
// Threads: an App or Window handle may be copied and used from any thread. Operations that touch
// the toolkit are carried out on the main thread: called elsewhere they are posted there and
// return once posted (App::on_main is the one place that chooses). Callbacks that the core hands
// in (completion of a script, a dialog's choice, menu and window events, the setup hook, timers)
// run on the main thread unless said otherwise.
// A Window handle may outlive its window: every operation then fails softly with an Error.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app-record/record.hpp"
#include "platform/acl/acl.hpp"
#include "platform/acl/web_permissions.hpp"
#include "platform/result.hpp"
#include "platform/time.hpp"
#include "platform/updater/updater.hpp"

namespace platform {

using Json = nlohmann::json;

// ---- Managed records ---------------------------------------------------------------------------
// One record of each type per application, reachable from any thread. The records keep their own
// mutexes; this registry only guards its list.
class Records {
public:
    template <class T>
    void manage(std::shared_ptr<T> record) {
        std::lock_guard lock(mutex_);
        for (auto& [type, value] : items_)
            if (type == std::type_index(typeid(T))) return;  // the first registration stays
        items_.emplace_back(std::type_index(typeid(T)), std::move(record));
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        for (auto& [type, value] : items_)
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(value);
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> items_;
};

// ---- Windows -----------------------------------------------------------------------------------
struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;  // inner size of the web view, logical pixels
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool visible = true;
    // Whether what serves `url` still runs. Asked on the main thread when the page's renderer
    // ends, to choose between loading the page again and asking the user; empty: it runs.
    std::function<bool()> page_server_running;
    // What the page's origins may have of the web view's own permissions (location, camera...);
    // everything not listed is refused.
    std::vector<acl::WebGrant> web_grants;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual const std::string& label() const = 0;
    virtual Status eval(std::string script) = 0;
    virtual Status eval_with_result(std::string script,
                                    std::function<void(std::optional<std::string>)> done) = 0;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    virtual Status destroy() = 0;
};

class Window {
public:
    explicit Window(std::shared_ptr<WindowBackend> impl) : impl_(std::move(impl)) {}

    const std::string& label() const { return impl_->label(); }

    // Evaluates a script in the top frame of the window's page without waiting for it.
    Status eval(std::string script) const { return impl_->eval(std::move(script)); }

    // Evaluates a script and hands its completion value, as compact JSON text, to `done` on the
    // main thread; nullopt when the script threw or gave no value. For a hung page `done` runs
    // late or never. Fails when the request cannot be accepted (the window is gone).
    Status eval_with_result(std::string script,
                            std::function<void(std::optional<std::string>)> done) const {
        return impl_->eval_with_result(std::move(script), std::move(done));
    }

    Status show() const { return impl_->show(); }
    Status unminimize() const { return impl_->unminimize(); }
    Status focus() const { return impl_->focus(); }
    // Closes the window without raising another close request.
    Status destroy() const { return impl_->destroy(); }

    const std::shared_ptr<WindowBackend>& backend() const { return impl_; }

private:
    std::shared_ptr<WindowBackend> impl_;
};

// ---- Window and run events ---------------------------------------------------------------------
// File paths arrive as the file system's bytes, which need not be UTF-8.
struct CloseRequested {
    bool prevent = false;  // set by the handler to keep the window open
};
struct DragEnter {
    std::vector<std::string> paths;
    double x = 0, y = 0;  // physical pixels
};
struct DragOver {
    double x = 0, y = 0;
};
struct DragDrop {
    std::vector<std::string> paths;
    double x = 0, y = 0;
};
struct DragLeave {};
using WindowEvent = std::variant<CloseRequested, DragEnter, DragOver, DragDrop, DragLeave>;

enum class RunEvent { Ready, ExitRequested, Exit };

// ---- Menu --------------------------------------------------------------------------------------
enum class MenuRole {
    About, Services, Hide, HideOthers, Undo, Redo, Cut, Copy, Paste, SelectAll, Fullscreen,
    Minimize, Zoom
};

struct MenuItem {
    enum class Kind { Own, System, Separator };
    Kind kind = Kind::Separator;
    std::string id;           // own items
    std::string title;        // own items
    std::string accelerator;  // own items, "CmdOrCtrl+Shift+W" notation
    MenuRole role = MenuRole::About;
    std::string about_name;     // About: the product name, version and summary the panel shows
    std::string about_version;
    std::string about_summary;

    static MenuItem own(std::string id, std::string title, std::string accelerator) {
        MenuItem item;
        item.kind = Kind::Own;
        item.id = std::move(id);
        item.title = std::move(title);
        item.accelerator = std::move(accelerator);
        return item;
    }
    static MenuItem system(MenuRole role) {
        MenuItem item;
        item.kind = Kind::System;
        item.role = role;
        return item;
    }
    static MenuItem separator() { return MenuItem{}; }
};

struct Submenu {
    enum class Special { None, WindowMenu, HelpMenu };
    std::string title;
    std::vector<MenuItem> items;
    Special special = Special::None;
};

struct Menu {
    std::vector<Submenu> submenus;
};

// ---- Dialogs -----------------------------------------------------------------------------------
enum class MessageKind { Info, Warning, Error };

struct MessageDialog {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // in order; empty means one "OK"; the first is the default
    std::optional<std::string> parent;  // label of the window the dialog is attached to
};

// The index of the chosen button, or nullopt when the dialog was dismissed any other way.
using DialogChoice = std::optional<std::size_t>;

// ---- Keychain ----------------------------------------------------------------------------------
class Keychain {
public:
    virtual ~Keychain() = default;
    // The item's secret; nullopt when no such item exists; an Error for every other failure.
    virtual Result<std::optional<std::string>> read(const std::string& service,
                                                    const std::string& account) = 0;
    virtual Status store(const std::string& service, const std::string& account,
                         const std::string& secret) = 0;
};

// ---- Page commands -----------------------------------------------------------------------------
// One call from the page, already admitted by the access check. Answered at most once, from any
// thread; later answers are ignored.
class CallReply {
public:
    virtual ~CallReply() = default;
    virtual void resolve(Json result) = 0;
    virtual void reject(std::string error) = 0;
};

class Call {
public:
    Call(std::string command, Json args, std::shared_ptr<CallReply> reply)
        : command_(std::move(command)), args_(std::move(args)), reply_(std::move(reply)) {}
    const std::string& command() const { return command_; }
    const Json& args() const { return args_; }
    void resolve(Json result) const { reply_->resolve(std::move(result)); }
    void reject(std::string error) const { reply_->reject(std::move(error)); }

private:
    std::string command_;
    Json args_;
    std::shared_ptr<CallReply> reply_;
};

// ---- Quit requests from the system -------------------------------------------------------------
enum class TerminateReply : unsigned { Cancel = 0, Now = 1, Later = 2 };

// ---- The application ---------------------------------------------------------------------------
class App;
using CommandHandler = std::function<bool(App, Call)>;  // false: not one of ours
using WindowEventHandler = std::function<void(Window, WindowEvent&)>;
using MenuBuilder = std::function<Result<Menu>(App)>;
using MenuHandler = std::function<void(App, const std::string& id)>;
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
    std::shared_ptr<T> state() const { return backend_->records().get<T>(); }
    template <class T>
    void manage(std::shared_ptr<T> record) const { backend_->records().manage(std::move(record)); }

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
    Status relaunch(const std::filesystem::path& bundle) const { return backend_->relaunch(bundle); }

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
    app_record::Record record;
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
