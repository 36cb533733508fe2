#pragma once
// What the update-service tests share: real temporary folders, a scriptable updater, gates that
// hold a thread at a known point, the log read back from descriptor 2, and the events the page
// was sent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/os_error.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"
#include "tests/unit/log_capture.hpp"

namespace updates_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Long enough for a loaded sanitizer build; a hang becomes a failure instead of a timeout.
inline constexpr auto patience = 30s;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "varnex-updates-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// <root>/<name> with Contents/MacOS/varnex inside; gives the executable's path.
inline fs::path make_bundle(const fs::path& root, const std::string& name = "Varnex.app") {
    auto executable = root / name / "Contents" / "MacOS" / "varnex";
    write_file(executable, "#!/bin/sh\n");
    return executable;
}

inline platform::Release release(std::string version, std::optional<std::string> notes = {}) {
    platform::Release r;
    r.version = std::move(version);
    r.notes = std::move(notes);
    r.url = "https://127.0.0.1/Varnex-" + r.version + ".app.tar.gz";
    return r;
}

// ---- Log lines of the update service ----
using log_capture::LogCapture;
using log_capture::LogLine;

inline LogLine info(std::string text) { return {"info", "[Updates] " + std::move(text)}; }
inline LogLine error(std::string text) { return {"error", "[Updates] " + std::move(text)}; }

// ---- A point where a thread waits until the test lets it go ----
class Gate {
public:
    // While closed, pass() counts the arrival and waits.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool wait_arrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return arrived_ >= count; });
    }
    int arrivals() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int arrived_ = 0;
};

// ---- The updater, scripted by the test ----
class FakeUpdater : public platform::Updater {
public:
    using CheckAnswer = platform::Result<std::optional<platform::Release>>;

    // Answers in order; once they run out, "nothing newer".
    void answer(CheckAnswer next) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(next));
    }
    void offer(platform::Release release) { answer(std::optional<platform::Release>(release)); }
    void fail_downloads(std::optional<std::string> error) { set(download_error_, error); }
    // Download faults of the folder carry an errno (read-only, full).
    void fail_download_storage(int code) { set(download_code_, code); }
    // The next downloads throw, as an allocation failure deep in a transfer would.
    void throw_on_download(bool on) { set(download_throws_, on); }
    // A failed check of the package or a failed replacement: the service sees the same.
    void fail_install(std::optional<std::string> error,
                      platform::ErrorKind kind = platform::ErrorKind::other) {
        set(install_error_, error);
        set(install_error_kind_, kind);
    }
    // The next installs throw, as a library's fault turned into an exception would.
    void throw_on_install(bool on) { set(install_throws_, on); }

    Gate check_gate, download_gate;

    CheckAnswer check() override {
        Busy busy(*this);
        check_gate.pass();
        std::lock_guard lock(mutex_);
        ++checks_;
        if (answers_.empty()) return std::optional<platform::Release>();
        auto next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }

    platform::Result<fs::path> download(const platform::Release& release,
                                        const fs::path& folder) override {
        Busy busy(*this);
        download_gate.pass();
        std::optional<std::string> failure;
        int code = 0;
        bool throws = false;
        {
            std::lock_guard lock(mutex_);
            ++downloads_;
            download_folders_.push_back(folder);
            failure = download_error_;
            code = download_code_;
            throws = download_throws_;
        }
        if (throws) throw std::bad_alloc();
        if (code != 0)
            return platform::Error{platform::files::os_error("cannot write the package", code),
                                   code, platform::ErrorKind::local};
        if (failure) return platform::fail(*failure);
        std::string name = (folder / ".download-XXXXXX").string();
        int fd = ::mkstemp(name.data());
        if (fd < 0) return platform::fail("mkstemp failed");
        std::string bytes = "package " + release.version;
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
        return fs::path(name);
    }

    platform::Status verify(const platform::Release&, const fs::path&) override { return {}; }

    // Records the bytes it was handed, read from the descriptor as the real updater reads them.
    platform::Status install(const platform::Release&, int package) override {
        std::string bytes;
        char buffer[4096];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(package, buffer, sizeof buffer, at);
            if (n <= 0) break;
            bytes.append(buffer, std::size_t(n));
            at += n;
        }
        std::lock_guard lock(mutex_);
        installs_.push_back(bytes);
        if (install_throws_) throw std::logic_error("basic_string: construction from null");
        if (install_error_) return platform::Error{*install_error_, 0, install_error_kind_};
        return {};
    }

    int checks() const { return read(checks_); }
    int downloads() const { return read(downloads_); }
    int most_at_once() const { return read(most_at_once_); }
    std::vector<fs::path> download_folders() const { return read(download_folders_); }
    // The bytes of every package it was asked to install, in order.
    std::vector<std::string> installs() const { return read(installs_); }

private:
    // Counts how many checks and downloads run at the same moment.
    struct Busy {
        FakeUpdater& updater;
        explicit Busy(FakeUpdater& u) : updater(u) {
            std::lock_guard lock(updater.mutex_);
            updater.most_at_once_ = std::max(updater.most_at_once_, ++updater.at_once_);
        }
        ~Busy() {
            std::lock_guard lock(updater.mutex_);
            --updater.at_once_;
        }
    };

    template <class T>
    T read(const T& value) const {
        std::lock_guard lock(mutex_);
        return value;
    }
    template <class T>
    void set(T& field, T value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    mutable std::mutex mutex_;
    std::deque<CheckAnswer> answers_;
    std::optional<std::string> download_error_, install_error_;
    int download_code_ = 0;
    bool download_throws_ = false, install_throws_ = false;
    platform::ErrorKind install_error_kind_ = platform::ErrorKind::other;
    int checks_ = 0, downloads_ = 0, at_once_ = 0, most_at_once_ = 0;
    std::vector<fs::path> download_folders_;
    std::vector<std::string> installs_;
};

// ---- An application with the update record, a page window and the fake updater ----
struct Rig {
    fake::FakeApp fake = fake::make_app();
    platform::App app = fake.app;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<fake::FakeWindow> window;
    TempDir dir;
    fs::path cache = dir.path() / "cache";
    fs::path updates_folder = cache / "updates";
    fs::path settings_file = dir.path() / "home" / ".varnex" / "settings.json";

    Rig() {
        app.manage(std::make_shared<varnex::updates::UpdateState>());
        fake.backend->set_updater(std::shared_ptr<platform::Updater>(updater));
        fake.backend->set_cache(cache);
        window = fake.backend->add_window("main");
    }

    // What start-up does when it finds a replaceable bundle, without the background thread.
    void enable() {
        auto guard = varnex::updates::updates(app);
        guard->folders = varnex::updates::Folders{updates_folder, settings_file};
    }
    void settings(const std::string& text) { write_file(settings_file, text); }
    void mode(const std::string& mode) { settings(R"({"app.updates": ")" + mode + "\"}"); }

    template <class F>
    auto with_record(F&& f) {
        auto guard = varnex::updates::updates(app);
        return f(*guard.record);
    }

    // Puts a staged release in place as an earlier download would have.
    fs::path stage(const std::string& version) {
        auto file = updates_folder / (version + ".update");
        write_file(file, "package " + version);
        with_record([&](varnex::updates::Updates& r) {
            r.staged = varnex::updates::Staged{release(version), file};
        });
        return file;
    }

    std::string state() { return varnex::updates::render(varnex::updates::state(app)); }

    // The details of every "varnex-update" event sent so far.
    std::vector<json> events() const {
        static const std::string head =
            "window.dispatchEvent(new CustomEvent('varnex-update', { detail: ";
        static const std::string tail = " }))";
        std::vector<json> details;
        for (const auto& script : window->scripts()) {
            if (script.rfind(head, 0) != 0 || script.size() < head.size() + tail.size()) {
                ADD_FAILURE() << "not an update event: " << script;
                continue;
            }
            details.push_back(
                json::parse(script.substr(head.size(), script.size() - head.size() - tail.size())));
        }
        return details;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> list;
        for (const auto& event : events()) list.push_back(event.value("status", "?"));
        return list;
    }
};

}  // namespace updates_test
