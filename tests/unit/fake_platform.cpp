/*
 * Stands in for the desktop platform in tests: windows, keychain, timers, dialogs and threads are
 * kept as records in memory that a test can read, and failures can be switched on. Posted tasks
 * wait until the test calls pump, and timers until it calls advance, which moves a clock of the
 * fake's own; workers run on real threads. Each object guards its state with a mutex, and
 * callbacks run after it is released, so they may call back in. Where both are needed, the
 * backend's mutex is taken before a window's.
 */
#include "tests/unit/fake_platform.hpp"

#include <sys/random.h>

#include <algorithm>
#include <thread>

namespace fake {

// ---- FakeWindow ----

void FakeWindow::expect_main_thread(const char* operation) const {
    // The window holds its backend weakly, so the check is skipped once the backend is gone or if
    // there was none to begin with.
    if (auto main = main_.lock()) platform::expect_main_thread(*main, operation);
}

platform::Status FakeWindow::eval(std::string script) {
    // This must come before the window's lock. The thread check takes the backend's mutex, and
    // FakeBackend::window takes the two in the order backend, then window; the reverse order here
    // could deadlock.
    expect_main_thread("eval");
    std::lock_guard lock(mutex_);
    if (gone_) return platform::fail("the window is gone");
    if (refuse_scripts_) return platform::fail("the web view refused the script");
    scripts_.push_back(std::move(script));
    return {};
}

// Accepted scripts are recorded like those of eval, and the callback waits until complete_next
// supplies a value. When the call fails, the callback is dropped without being called, so the
// returned status is the caller's only answer.
platform::Status FakeWindow::eval_with_result(
    std::string script, std::function<void(std::optional<std::string>)> done) {
    expect_main_thread("eval_with_result");
    std::lock_guard lock(mutex_);
    if (gone_) return platform::fail("the window is gone");
    if (refuse_scripts_) return platform::fail("the web view refused the script");
    scripts_.push_back(std::move(script));
    waiting_.push_back(std::move(done));
    return {};
}

// Marks the window gone, so a second destroy fails and the counter holds successful calls only.
platform::Status FakeWindow::destroy() {
    expect_main_thread("destroy");
    std::lock_guard lock(mutex_);
    if (gone_) return platform::fail("the window is gone");
    ++destroys_;
    gone_ = true;
    return {};
}

std::vector<std::string> FakeWindow::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

// Answers the oldest waiting script first and returns false when none waits. Results therefore
// come back in the order the scripts were sent.
bool FakeWindow::complete_next(std::optional<std::string> value) {
    std::function<void(std::optional<std::string>)> done;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return false;
        done = std::move(waiting_.front());
        waiting_.pop_front();
    }
    done(std::move(value));  // outside the lock: the callback may talk to this window
    return true;
}

std::size_t FakeWindow::waiting_results() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void FakeWindow::set_gone(bool gone) {
    std::lock_guard lock(mutex_);
    gone_ = gone;
}

bool FakeWindow::gone() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

void FakeWindow::fail_window_operations(bool fail) {
    std::lock_guard lock(mutex_);
    fail_operations_ = fail;
}

void FakeWindow::refuse_scripts(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_scripts_ = refuse;
}

// Shared body of the counted window operations; the caller passes the counter that belongs to its
// operation. A refused call isn't counted.
platform::Status FakeWindow::count(int& counter) {
    expect_main_thread("a window operation");
    std::lock_guard lock(mutex_);
    if (gone_) return platform::fail("the window is gone");
    // Comparing addresses tells which operation this is: showing keeps working while the others
    // are made to fail.
    if (fail_operations_ && &counter != &shows_) return platform::fail("the window refused");
    ++counter;
    return {};
}

// Takes the counter by reference so that its value is read under the lock, not at the call. It
// must be a counter of this same window.
int FakeWindow::read(const int& counter) const {
    std::lock_guard lock(mutex_);
    return counter;
}

// ---- FakeKeychain ----

platform::Result<std::optional<std::string>> FakeKeychain::read(const std::string& service,
                                                                const std::string& account) {
    std::lock_guard lock(mutex_);
    if (read_error_) return platform::fail(*read_error_);
    auto it = items_.find({service, account});
    // A missing item is a success holding an empty optional, so callers can tell it from a
    // keychain that failed to answer.
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

// Replaces an existing secret. On a forced failure the old secret stays and the count doesn't
// move.
platform::Status FakeKeychain::store(const std::string& service, const std::string& account,
                                     const std::string& secret) {
    std::lock_guard lock(mutex_);
    if (store_error_) return platform::fail(*store_error_);
    items_[{service, account}] = secret;
    ++stores_;
    return {};
}

// Sets up an item behind the code under test: it ignores forced store errors and leaves the store
// count alone.
void FakeKeychain::put(const std::string& service, const std::string& account,
                       const std::string& secret) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = secret;
}

// Looks straight at the items, so a test can check what is stored even while reads are made to
// fail.
std::optional<std::string> FakeKeychain::get(const std::string& service,
                                             const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void FakeKeychain::fail_reads(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    read_error_ = std::move(error);
}

void FakeKeychain::fail_stores(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    store_error_ = std::move(error);
}

int FakeKeychain::stores() const {
    std::lock_guard lock(mutex_);
    return stores_;
}

// ---- FakeBackend ----

FakeBackend::FakeBackend(app_record::Record record) : record_(std::move(record)) {}

std::shared_ptr<platform::WindowBackend> FakeBackend::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    // A window marked gone is reported as absent although its entry is still in the map.
    if (it == windows_.end() || it->second->gone()) return nullptr;
    return it->second;
}

platform::Result<std::shared_ptr<platform::WindowBackend>> FakeBackend::create_window(
    const platform::WindowConfig& config) {
    platform::expect_main_thread(*this, "create_window");
    // add_window takes the backend's mutex itself, so the lock below comes only after it has
    // returned.
    auto window = add_window(config.label);
    std::lock_guard lock(mutex_);
    created_.push_back(config);
    return std::shared_ptr<platform::WindowBackend>(window);
}

platform::Status FakeBackend::add_capability(platform::acl::Capability capability) {
    platform::expect_main_thread(*this, "add_capability");
    std::lock_guard lock(mutex_);
    capabilities_.push_back(std::move(capability));
    return {};
}

// Only queues the task; nothing runs until pump. When posts are refused it returns false and the
// task is dropped.
bool FakeBackend::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (refuse_posts_) return false;
    posted_.push_back(std::move(task));
    return true;
}

// Until set_main_thread is called every thread counts as the main one, so tests that don't care
// about threads need no setup.
bool FakeBackend::is_main_thread() const {
    std::lock_guard lock(mutex_);
    return !main_thread_ || *main_thread_ == std::this_thread::get_id();
}

// Due times are on the fake clock, not the real one. A negative delay counts as zero, and the
// running order number lets timers due at the same moment fire in the order they were posted.
platform::Timer FakeBackend::post_after(std::chrono::milliseconds delay,
                                        std::function<void()> task) {
    auto timer = std::make_shared<platform::TimerTask>(std::move(task));
    std::lock_guard lock(mutex_);
    // The empty Timer is the only sign of refusal here, as there is no status to return.
    if (refuse_posts_) return {};
    auto at = now_ + std::max(delay, std::chrono::milliseconds(0));
    timers_.push_back({at, timer_order_++, timer});
    return platform::Timer(timer);
}

platform::Status FakeBackend::start_worker(std::string name, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (refuse_workers_) return platform::fail("no thread for " + name);
        // The name is moved only after the refusal check, whose message still needs it.
        workers_started_.push_back(std::move(name));
    }
    spawn(std::move(task));
    return {};
}

// The count goes up before the thread exists, so wait_workers called straight afterwards can't
// find zero and return early.
void FakeBackend::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++workers_;
    }
    // The thread is detached and uses this backend when its task ends, so a test must call
    // wait_workers before letting the backend go. An exception leaving the task would end the
    // process.
    std::thread([this, task = std::move(task)] {
        task();
        std::lock_guard lock(mutex_);
        // Notifying under the lock keeps a waiter from returning, and the backend from being
        // destroyed, between the decrement and the notification.
        if (--workers_ == 0) workers_done_.notify_all();
    }).detach();
}

void FakeBackend::keep_exit_status(int status) {
    std::lock_guard lock(mutex_);
    // The first status wins: after 3 and then 0, the exit status is still 3.
    if (!exit_status_) exit_status_ = status;
}

void FakeBackend::exit(int status) {
    platform::expect_main_thread(*this, "exit");
    keep_exit_status(status);
}

// Returns at once without calling the handler; tests drive events themselves. With no status kept
// the result is 0.
int FakeBackend::run(platform::RunHandler) { return exit_status().value_or(0); }

platform::Result<std::filesystem::path> FakeBackend::cache_dir() {
    std::lock_guard lock(mutex_);
    return cache_;
}

platform::Result<std::filesystem::path> FakeBackend::log_dir() {
    std::lock_guard lock(mutex_);
    return logs_;
}

void FakeBackend::show_message(platform::MessageDialog dialog,
                               std::function<void(platform::DialogChoice)> done) {
    platform::expect_main_thread(*this, "show_message");
    std::lock_guard lock(mutex_);
    // Kept unanswered until the test calls answer_dialog with its position in this list.
    dialogs_.push_back({std::move(dialog), std::move(done)});
}

// getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped. Any
// error ends it, possibly with part of the span already filled. An empty span succeeds without a
// call.
platform::Status FakeBackend::random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) return platform::fail("getrandom failed");
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

platform::Result<std::shared_ptr<platform::Updater>> FakeBackend::updater() {
    std::lock_guard lock(mutex_);
    return updater_;
}

platform::Status FakeBackend::relaunch(const std::filesystem::path& bundle) {
    std::lock_guard lock(mutex_);
    if (relaunch_error_) return platform::fail(*relaunch_error_);
    relaunches_.push_back(bundle);
    return {};
}

bool FakeBackend::set_terminate_handler(platform::TerminateHandler handler) {
    std::lock_guard lock(mutex_);
    terminate_ = std::move(handler);
    return true;
}

void FakeBackend::reply_to_terminate(bool allow) {
    platform::expect_main_thread(*this, "reply_to_terminate");
    std::lock_guard lock(mutex_);
    terminate_replies_.push_back(allow);
}

void FakeBackend::waiting_for_page(bool waiting) {
    platform::expect_main_thread(*this, "waiting_for_page");
    std::lock_guard lock(mutex_);
    page_waits_.push_back(waiting);
}

void FakeBackend::release_single_instance() {
    platform::expect_main_thread(*this, "release_single_instance");
    std::lock_guard lock(mutex_);
    ++guard_releases_;
}

std::shared_ptr<FakeWindow> FakeBackend::add_window(const std::string& label) {
    std::weak_ptr<const platform::Threads> main;
    // The lock yields nothing for a backend not held by a shared_ptr, and its windows then skip
    // the thread check. The window keeps only a weak pointer, since a strong one would form a
    // cycle with windows_ and neither would be freed.
    if (auto self = weak_from_this().lock())
        main = std::shared_ptr<const platform::Threads>(self, this);
    auto window = std::make_shared<FakeWindow>(label, std::move(main));
    std::lock_guard lock(mutex_);
    // Reusing a label replaces the map entry. The earlier window isn't marked gone, and a test
    // still holding it can go on using it.
    windows_[label] = window;
    return window;
}

void FakeBackend::remove_window(const std::string& label) {
    std::shared_ptr<FakeWindow> window;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        window = it->second;
        windows_.erase(it);
    }
    // Done after the backend's lock is released; whoever still holds the window now gets failures
    // from it.
    window->set_gone(true);
}

// Runs tasks until the queue is empty, including those posted by the tasks it runs, and returns
// how many ran. A task that keeps posting itself would never let it end.
std::size_t FakeBackend::pump() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return ran;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ++ran;
    }
}

// With the clock at 0 and timers due at 10, 10 and 30, advance(20) fires the first two in posting
// order and leaves the clock at 20. The result counts those whose fire returned true.
std::size_t FakeBackend::advance(std::chrono::milliseconds by) {
    std::size_t fired = 0;
    std::chrono::milliseconds until;
    {
        std::lock_guard lock(mutex_);
        until = now_ + by;
    }
    for (;;) {
        std::shared_ptr<platform::TimerTask> timer;
        {
            std::lock_guard lock(mutex_);
            auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            if (next == timers_.end() || next->at > until) {
                now_ = until;
                return fired;
            }
            // The clock moves to the timer's own due time, not straight to the end. A task running
            // at 10 that posts 5 more is due at 15 and still fires within an advance to 20.
            now_ = next->at;
            timer = std::move(next->timer);
            timers_.erase(next);
        }
        if (timer->fire()) ++fired;  // outside the lock: the task may post more
    }
}

std::chrono::milliseconds FakeBackend::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t FakeBackend::timers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void FakeBackend::set_main_thread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    main_thread_ = id;
}

std::vector<std::string> FakeBackend::workers_started() const {
    std::lock_guard lock(mutex_);
    return workers_started_;
}

void FakeBackend::refuse_workers(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_workers_ = refuse;
}

// Returns at once when no worker runs. A worker that starts another before ending keeps the count
// above zero, so the wait covers both.
void FakeBackend::wait_workers() {
    std::unique_lock lock(mutex_);
    workers_done_.wait(lock, [&] { return workers_ == 0; });
}

std::vector<ShownDialog> FakeBackend::shown_dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

bool FakeBackend::answer_dialog(std::size_t index, platform::DialogChoice choice) {
    std::function<void(platform::DialogChoice)> done;
    {
        std::lock_guard lock(mutex_);
        if (index >= dialogs_.size() || !dialogs_[index].done) return false;
        // Taking the callback out means each dialog is answered at most once; a second try returns
        // false. The entry itself stays, so the positions of later dialogs don't shift.
        done = std::exchange(dialogs_[index].done, nullptr);
    }
    done(choice);
    return true;
}

std::optional<int> FakeBackend::exit_status() const {
    std::lock_guard lock(mutex_);
    return exit_status_;
}

std::optional<platform::TerminateReply> FakeBackend::ask_terminate() {
    platform::TerminateHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied, not moved, so the test can ask again. The result is nullopt when no handler was
        // installed, which differs from any reply a handler gives.
        handler = terminate_;
    }
    if (!handler) return std::nullopt;
    return handler();
}

std::vector<bool> FakeBackend::terminate_replies() const {
    std::lock_guard lock(mutex_);
    return terminate_replies_;
}

std::vector<bool> FakeBackend::page_waits() const {
    std::lock_guard lock(mutex_);
    return page_waits_;
}

std::vector<std::filesystem::path> FakeBackend::relaunches() const {
    std::lock_guard lock(mutex_);
    return relaunches_;
}

std::vector<platform::acl::Capability> FakeBackend::capabilities() const {
    std::lock_guard lock(mutex_);
    return capabilities_;
}

std::vector<platform::WindowConfig> FakeBackend::created_windows() const {
    std::lock_guard lock(mutex_);
    return created_;
}

int FakeBackend::guard_releases() const {
    std::lock_guard lock(mutex_);
    return guard_releases_;
}

void FakeBackend::set_updater(platform::Result<std::shared_ptr<platform::Updater>> updater) {
    std::lock_guard lock(mutex_);
    updater_ = std::move(updater);
}

void FakeBackend::fail_relaunch(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    relaunch_error_ = std::move(error);
}

// Affects post and post_after from now on; tasks and timers already accepted still run.
void FakeBackend::refuse_posts(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_posts_ = refuse;
}

// The App and the returned record share one backend, so what the code does through the App shows
// up in the fake the test inspects.
FakeApp make_app() {
    auto record = app_record::build();
    auto backend = std::make_shared<FakeBackend>(std::move(record).value());
    return {backend, platform::App(backend)};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is tested before the time, so it is tried at least once even with a limit
        // of zero, and once more after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace fake
