#pragma once
// The starting set for a new port: one "not supported" implementation of each seam interface,
// made by the file named after its header, and the backend that owns one of each. A port copies
// the folder and fills the files in one by one; until then every operation fails softly, with an
// Error that names it, so the core builds and links on the new platform from its first day.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/app.hpp"

namespace platform::unsupported {

std::unique_ptr<Threads> make_threads();  // the constructing thread is the main thread
std::unique_ptr<Clock> make_clock();
std::unique_ptr<Windows> make_windows();
std::unique_ptr<PageAccess> make_page_access();
std::unique_ptr<Dialogs> make_dialogs();
std::unique_ptr<Keychain> make_keychain();
std::unique_ptr<RandomSource> make_random_source();
std::unique_ptr<Folders> make_folders();
std::unique_ptr<SelfUpdate> make_self_update();
std::unique_ptr<Session> make_session();
std::unique_ptr<Instance> make_instance();

// Has no event loop: run() returns at once, with the exit status asked for, else a failure.
// Made on the thread that is to be the main thread.
class UnsupportedBackend final : public Backend {
public:
    explicit UnsupportedBackend(AppSpec description);

    const app_record::Record& record() const override { return *description_.record; }
    Records& records() override { return *description_.records; }

    int run(RunHandler on_event) override;
    void keep_exit_status(int status) override;
    void exit(int status) override;

    Threads& threads() override { return *threads_; }
    Clock& clock() override { return *clock_; }
    Windows& windows() override { return *windows_; }
    PageAccess& page_access() override { return *page_access_; }
    Dialogs& dialogs() override { return *dialogs_; }
    Keychain& keychain() override { return *keychain_; }
    RandomSource& random() override { return *random_; }
    Folders& folders() override { return *folders_; }
    SelfUpdate& self_update() override { return *self_update_; }
    Session& session() override { return *session_; }
    Instance& instance() override { return *instance_; }

private:
    AppSpec description_;
    std::unique_ptr<Threads> threads_ = make_threads();
    std::unique_ptr<Clock> clock_ = make_clock();
    std::unique_ptr<Windows> windows_ = make_windows();
    std::unique_ptr<PageAccess> page_access_ = make_page_access();
    std::unique_ptr<Dialogs> dialogs_ = make_dialogs();
    std::unique_ptr<Keychain> keychain_ = make_keychain();
    std::unique_ptr<RandomSource> random_ = make_random_source();
    std::unique_ptr<Folders> folders_ = make_folders();
    std::unique_ptr<SelfUpdate> self_update_ = make_self_update();
    std::unique_ptr<Session> session_ = make_session();
    std::unique_ptr<Instance> instance_ = make_instance();

    std::mutex mutex_;                // keep_exit_status comes from any thread
    std::optional<int> exit_status_;  // the first status asked for wins
};

}  // namespace platform::unsupported
