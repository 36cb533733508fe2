/*
 * Pushes freshly written files to disk in two stages. The unpacking thread opens a descriptor of
 * its own for each file and queues ranges; the write-back thread starts their write-back and
 * closes descriptors of completed files. finish() waits for that queue to drain, then opens each
 * recorded path again and calls fsync, which is what makes the data durable. start() has to come
 * first, because nothing else empties the queue. The mutex guards the queue, the descriptor count
 * and the stop flag.
 */
#include "platform/updater/flusher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/files/files.hpp"

namespace fs = std::filesystem;

namespace platform::updater {
namespace {

// Write-back of a file being written is started every this many bytes.
constexpr std::uint64_t kick_bytes = std::uint64_t{8} << 20;
// Descriptors the write-back thread may hold at once.
constexpr std::size_t max_holding = 64;
// Threads that flush at the end; more only queue on the same journal.
constexpr unsigned flush_threads = 8;

Error flush_fault(int error, const fs::path& path) {
    return Error{files::os_error("cannot flush " + path.string(), error), error, ErrorKind::local};
}

// Read-only access is enough for fsync and also opens folders; O_NOFOLLOW refuses a symlink as the
// last component.
int open_for_flush(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

Flusher::~Flusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        work_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    // The thread may stop with tasks still queued. Only a task with to == 0 owns its descriptor; a
    // range task shares one that is closed elsewhere, so closing it here would close it twice.
    for (const Task& task : tasks_)
        if (task.to == 0) ::close(task.fd);
    if (current_fd_ >= 0) ::close(current_fd_);
}

Status Flusher::start() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        return Error{"cannot start flushing the new bundle", error.code().value()};
    }
    return {};
}

Status Flusher::open_current(const fs::path& file) {
    if (current_fd_ >= 0 && current_ == file) return {};
    if (current_fd_ >= 0) hand_over({current_fd_, started_to_, 0});
    current_ = file;
    started_to_ = 0;
    current_fd_ = open_for_flush(file);
    if (current_fd_ < 0) return flush_fault(errno, file);
    return {};
}

Status Flusher::file_progress(const fs::path& file, std::uint64_t written) {
    if (auto opened = open_current(file); !opened) return opened;
    // With nothing started, 5 MiB written queues nothing, while 9 MiB queues 0 to 9 MiB and the
    // next range waits for 17 MiB. The subtraction is unsigned, so `written` must not go backwards
    // within a file.
    if (written - started_to_ < kick_bytes) return {};
    hand_over({current_fd_, started_to_, written});
    started_to_ = written;
    return {};
}

Status Flusher::file_done(const fs::path& file) {
    if (auto opened = open_current(file); !opened) return opened;
    hand_over({current_fd_, started_to_, 0});
    // The queued task owns the descriptor now and the write-back thread will close it.
    current_fd_ = -1;
    files_.push_back(std::move(current_));
    current_.clear();
    return {};
}

void Flusher::hand_over(Task task) {
    std::unique_lock lock(mutex_);
    if (task.to == 0) {
        // Only closing tasks count against the limit, since range tasks add no descriptor of their
        // own.
        room_.wait(lock, [&] { return holding_ < max_holding; });
        ++holding_;
    }
    tasks_.push_back(task);
    work_.notify_one();
}

Status Flusher::finish(const std::vector<fs::path>& folders) {
    {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough: a task already taken off it may still have its descriptor
        // open, which holding_ shows.
        room_.wait(lock, [&] { return tasks_.empty() && holding_ == 0; });
    }
    std::vector<const fs::path*> all;
    all.reserve(files_.size() + folders.size());
    for (const fs::path& f : files_) all.push_back(&f);
    for (const fs::path& f : folders) all.push_back(&f);

    std::atomic<std::size_t> next{0};
    std::mutex failed_mutex;
    std::optional<std::pair<int, const fs::path*>> failed;
    auto flush_some = [&]() noexcept {
        // fetch_add gives each index to one thread, so no path is flushed twice. A failure does
        // not stop the others.
        for (std::size_t i; (i = next.fetch_add(1)) < all.size();) {
            int error = 0;
            files::Descriptor fd{open_for_flush(*all[i])};
            if (!fd || (::fsync(fd.get()) != 0 && errno != EINVAL)) error = errno;
            if (error != 0) {
                std::lock_guard lock(failed_mutex);
                if (!failed) failed.emplace(error, all[i]);
            }
        }
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread flushes too: 3 paths get 2 helpers, 100 get
    // 7.
    for (unsigned n = 1; n < flush_threads && n < all.size(); ++n) {
        try {
            helpers.emplace_back(flush_some);
        } catch (const std::system_error&) {
            break;  // fewer helpers only make it slower
        }
    }
    flush_some();
    for (std::thread& helper : helpers) helper.join();
    if (failed) return flush_fault(failed->first, *failed->second);
    return {};
}

void Flusher::run() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        Task task = tasks_.front();
        tasks_.pop_front();
        // Unlocked during the system calls, so the unpacking thread can queue more meanwhile.
        lock.unlock();
        // Only starts the write-back: the flushes at the end wait for it. A failure here shows
        // again in the flush.
        (void)::sync_file_range(task.fd, off_t(task.from),
                                task.to == 0 ? 0 : off_t(task.to - task.from),
                                SYNC_FILE_RANGE_WRITE);
        if (task.to == 0) ::close(task.fd);
        lock.lock();
        // Lowered only after the close, so the count never falls below the descriptors really
        // open.
        if (task.to == 0) --holding_;
        room_.notify_one();
    }
}

}  // namespace platform::updater
