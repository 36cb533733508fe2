#pragma once
// An in-process platform for fast tests of the core's logic. It records what the core asks of
// the desktop (scripts, dialogs, window operations, exit), lets a test complete a script's result
// or never complete it, answers dialogs, and keeps keychain items in memory.
//
// The fake backend is one object that implements each of the seam's interfaces in turn.
//
// The "main thread" is whichever thread calls pump(): posted tasks wait in a queue until then.
// Unless a test names one (set_main_thread), every thread counts as the main thread, so App's
// on_main runs at once. The main-thread-only operations check the thread as the real backend
// does (platform/threads.hpp). Time is a manual clock: timers wait until a test advances it, and
// then run on the advancing thread, in order of their time (of their posting, for the same time).
// Worker tasks (spawn, start_worker) run on their own detached threads; wait_workers() waits
// until all ended.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app-record/record.hpp"
#include "platform/app.hpp"
#include "platform/updater/updater.hpp"

namespace fake {

class FakeWindow : public platform::WindowBackend {
public:
    // `main`: the threads its operations are checked against; none, no check.
    explicit FakeWindow(std::string label, std::weak_ptr<const platform::Threads> main = {})
        : label_(std::move(label)), main_(std::move(main)) {}

    const std::string& label() const override { return label_; }
    bool gone() const override;
    platform::Status eval(std::string script) override;
    platform::Status eval_with_result(
        std::string script, std::function<void(std::optional<std::string>)> done) override;
    platform::Status show() override { return count(shows_); }
    platform::Status unminimize() override { return count(unminimizes_); }
    platform::Status focus() override { return count(focuses_); }
    platform::Status destroy() override;

    // What the page was asked to run, in order (both kinds of evaluation).
    std::vector<std::string> scripts() const;
    // Completes the oldest script still waiting for its result; false when none waits.
    bool complete_next(std::optional<std::string> value);
    std::size_t waiting_results() const;

    void set_gone(bool gone);  // a gone window refuses everything
    int shows() const { return read(shows_); }
    int unminimizes() const { return read(unminimizes_); }
    int focuses() const { return read(focuses_); }
    int destroys() const { return read(destroys_); }

    // Makes unminimize/focus fail, as a window the system will not raise.
    void fail_window_operations(bool fail);
    // Makes both kinds of evaluation fail while the window is still there.
    void refuse_scripts(bool refuse);

private:
    platform::Status count(int& counter);
    int read(const int& counter) const;
    void expect_main_thread(const char* operation) const;

    std::string label_;
    std::weak_ptr<const platform::Threads> main_;
    mutable std::mutex mutex_;
    bool gone_ = false;
    bool fail_operations_ = false;
    bool refuse_scripts_ = false;
    std::vector<std::string> scripts_;
    std::deque<std::function<void(std::optional<std::string>)>> waiting_;
    int shows_ = 0, unminimizes_ = 0, focuses_ = 0, destroys_ = 0;
};

class FakeKeychain : public platform::Keychain {
public:
    platform::Result<std::optional<std::string>> read(const std::string& service,
                                                      const std::string& account) override;
    platform::Status store(const std::string& service, const std::string& account,
                           const std::string& secret) override;

    void put(const std::string& service, const std::string& account, const std::string& secret);
    std::optional<std::string> get(const std::string& service, const std::string& account) const;
    void fail_reads(std::optional<std::string> error);  // every read fails with this text
    void fail_stores(std::optional<std::string> error);
    int stores() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::optional<std::string> read_error_, store_error_;
    int stores_ = 0;
};

struct ShownDialog {
    platform::MessageDialog dialog;
    std::function<void(platform::DialogChoice)> done;
};

class FakeBackend : public platform::Backend,
                    public platform::Threads,
                    public platform::Clock,
                    public platform::Windows,
                    public platform::PageAccess,
                    public platform::Dialogs,
                    public platform::RandomSource,
                    public platform::Folders,
                    public platform::SelfUpdate,
                    public platform::Session,
                    public platform::Instance,
                    public std::enable_shared_from_this<FakeBackend> {
public:
    explicit FakeBackend(app_record::Record record);

    const app_record::Record& record() const override { return record_; }
    platform::Records& records() override { return records_; }
    int run(platform::RunHandler on_event) override;
    void keep_exit_status(int status) override;
    void exit(int status) override;

    platform::Threads& threads() override { return *this; }
    platform::Clock& clock() override { return *this; }
    platform::Windows& windows() override { return *this; }
    platform::PageAccess& page_access() override { return *this; }
    platform::Dialogs& dialogs() override { return *this; }
    platform::Keychain& keychain() override { return keychain_; }
    platform::RandomSource& random() override { return *this; }
    platform::Folders& folders() override { return *this; }
    platform::SelfUpdate& self_update() override { return *this; }
    platform::Session& session() override { return *this; }
    platform::Instance& instance() override { return *this; }

    // ---- Threads, Clock ----
    bool is_main_thread() const override;
    bool post(std::function<void()> task) override;
    void spawn(std::function<void()> task) override;
    platform::Status start_worker(std::string name, std::function<void()> task) override;
    platform::Timer post_after(std::chrono::milliseconds delay,
                               std::function<void()> task) override;
    // ---- Windows ----
    std::shared_ptr<platform::WindowBackend> window(std::string_view label) override;
    platform::Result<std::shared_ptr<platform::WindowBackend>> create_window(
        const platform::WindowConfig& config) override;
    // ---- PageAccess ----
    platform::Status add_capability(platform::acl::Capability capability) override;
    // ---- Dialogs ----
    void show_message(platform::MessageDialog dialog,
                      std::function<void(platform::DialogChoice)> done) override;
    // ---- RandomSource ----
    platform::Status random_bytes(std::span<std::uint8_t> out) override;
    // ---- Folders ----
    std::optional<std::filesystem::path> home_dir() override { return home_; }
    platform::Result<std::filesystem::path> cache_dir() override;
    platform::Result<std::filesystem::path> log_dir() override;
    std::optional<std::filesystem::path> executable_path() override { return executable_; }
    // ---- SelfUpdate ----
    platform::Result<std::shared_ptr<platform::Updater>> updater() override;
    platform::Status relaunch(const std::filesystem::path& bundle) override;
    // ---- Session ----
    bool set_terminate_handler(platform::TerminateHandler handler) override;
    void reply_to_terminate(bool allow) override;
    void waiting_for_page(bool waiting) override;
    // ---- Instance ----
    void release_single_instance() override;

    // ---- test controls ----
    std::shared_ptr<FakeWindow> add_window(const std::string& label);
    void remove_window(const std::string& label);
    std::size_t pump();  // runs posted tasks on the calling thread; returns how many ran
    // Moves the clock on by `by`, firing on the calling thread every timer that falls due, those
    // that fired timers post included; returns how many fired (cancelled ones count none).
    std::size_t advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const;  // since the fake was made
    std::size_t timers() const;             // posted and not yet due, cancelled ones included
    void set_main_thread(std::thread::id id);
    void wait_workers();
    std::vector<std::string> workers_started() const;  // start_worker's names, in order
    void refuse_workers(bool refuse);  // start_worker fails, as when no thread can be made
    std::vector<ShownDialog> shown_dialogs() const;
    bool answer_dialog(std::size_t index, platform::DialogChoice choice);  // runs its callback
    std::optional<int> exit_status() const;
    std::optional<platform::TerminateReply> ask_terminate();  // as the system's quit request
    std::vector<bool> terminate_replies() const;
    std::vector<bool> page_waits() const;  // what waiting_for_page was told, in order
    std::vector<std::filesystem::path> relaunches() const;
    std::vector<platform::acl::Capability> capabilities() const;
    std::vector<platform::WindowConfig> created_windows() const;
    int guard_releases() const;

    void set_home(std::optional<std::filesystem::path> home) { home_ = std::move(home); }
    void set_cache(platform::Result<std::filesystem::path> cache) { cache_ = std::move(cache); }
    void set_log_dir(platform::Result<std::filesystem::path> logs) { logs_ = std::move(logs); }
    void set_executable(std::optional<std::filesystem::path> exe) { executable_ = std::move(exe); }
    void set_updater(platform::Result<std::shared_ptr<platform::Updater>> updater);
    void fail_relaunch(std::optional<std::string> error);
    void refuse_posts(bool refuse);
    FakeKeychain& fake_keychain() { return keychain_; }

private:
    app_record::Record record_;
    platform::Records records_;
    FakeKeychain keychain_;

    mutable std::mutex mutex_;
    std::condition_variable workers_done_;
    int workers_ = 0;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
    std::deque<std::function<void()>> posted_;
    bool refuse_posts_ = false;
    struct Due {
        std::chrono::milliseconds at;
        std::uint64_t order;
        std::shared_ptr<platform::TimerTask> timer;
    };
    std::vector<Due> timers_;
    std::chrono::milliseconds now_{0};
    std::uint64_t timer_order_ = 0;
    std::optional<std::thread::id> main_thread_;
    std::vector<std::string> workers_started_;
    bool refuse_workers_ = false;
    std::vector<ShownDialog> dialogs_;
    std::optional<int> exit_status_;
    platform::TerminateHandler terminate_;
    std::vector<bool> terminate_replies_;
    std::vector<bool> page_waits_;
    std::vector<std::filesystem::path> relaunches_;
    std::optional<std::string> relaunch_error_;
    std::vector<platform::acl::Capability> capabilities_;
    std::vector<platform::WindowConfig> created_;
    int guard_releases_ = 0;
    std::optional<std::filesystem::path> home_, executable_;
    platform::Result<std::filesystem::path> cache_{platform::fail("no cache folder")};
    platform::Result<std::filesystem::path> logs_{platform::fail("no log folder")};
    platform::Result<std::shared_ptr<platform::Updater>> updater_{platform::fail("no updater")};
};

// A fake backend with the real application record, and the App handle over it.
struct FakeApp {
    std::shared_ptr<FakeBackend> backend;
    platform::App app;
};
FakeApp make_app();

// Polls `condition` until it holds or `limit` passes; for work done on other threads.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace fake
