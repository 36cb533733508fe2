#include "platform/updater/flusher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files/files.hpp"

namespace fs = std::filesystem;

namespace platform::updater {
namespace {

// Write-back is started every this many bytes of a file; below it a file is only flushed whole.
constexpr std::uint64_t kick_bytes = std::uint64_t{8} << 20;
// Files handed over but not yet flushed, each holding a descriptor.
constexpr std::size_t max_pending = 64;

Error flush_fault(int error, const std::string& path) {
    return Error{"cannot flush " + path + ": " + files::os_error(error), error};
}

int open_for_flush(const fs::path& path, bool folder) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
}

}  // namespace

Flusher::~Flusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        work_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    for (const Task& task : tasks_)
        if (task.to == 0) ::close(task.fd);
    if (current_fd_ >= 0) ::close(current_fd_);
}

Status Flusher::start() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return fail("cannot start flushing the new bundle");
    }
    return {};
}

Status Flusher::open_current(const fs::path& file) {
    if (current_fd_ >= 0 && current_ == file) return {};
    if (current_fd_ >= 0) ::close(current_fd_);
    current_ = file;
    started_to_ = 0;
    current_fd_ = open_for_flush(file, false);
    if (current_fd_ < 0) return flush_fault(errno, file.string());
    return {};
}

Status Flusher::file_progress(const fs::path& file, std::uint64_t written) {
    if (auto opened = open_current(file); !opened) return opened;
    if (written - started_to_ < kick_bytes) return {};
    Task task{current_fd_, started_to_, written, {}};
    started_to_ = written;
    return hand_over(std::move(task));
}

Status Flusher::file_done(const fs::path& file) {
    if (auto opened = open_current(file); !opened) return opened;
    Task task{current_fd_, 0, 0, file.string()};
    current_fd_ = -1;  // the flusher closes it
    current_.clear();
    return hand_over(std::move(task));
}

Status Flusher::hand_over(Task task) {
    std::unique_lock lock(mutex_);
    const bool flush = task.to == 0;
    room_.wait(lock, [&] { return !flush || pending_flushes_ < max_pending || error_ != 0; });
    if (error_ != 0) {
        if (flush) ::close(task.fd);
        return flush_fault(error_, error_path_);
    }
    pending_flushes_ += flush;
    tasks_.push_back(std::move(task));
    work_.notify_one();
    return {};
}

Status Flusher::finish(const std::vector<fs::path>& folders) {
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return tasks_.empty() && pending_flushes_ == 0; });
        if (error_ != 0) return flush_fault(error_, error_path_);
    }
    std::vector<fs::path> order = folders;
    // Deepest first: a folder's entry in its parent is on disk after the folder itself.
    std::sort(order.begin(), order.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& folder : order) {
        files::Descriptor fd{open_for_flush(folder, true)};
        if (!fd) return flush_fault(errno, folder.string());
        if (::fsync(fd.get()) != 0 && errno != EINVAL) return flush_fault(errno, folder.string());
    }
    return {};
}

void Flusher::run() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        int error = 0;
        if (task.to != 0) {
            // Only starts the write-back; the flush at the end of the file waits for it.
            (void)::sync_file_range(task.fd, off_t(task.from), off_t(task.to - task.from), SYNC_FILE_RANGE_WRITE);
        } else {
            if (::fsync(task.fd) != 0 && errno != EINVAL) error = errno;
            ::close(task.fd);
        }
        lock.lock();
        if (task.to == 0) --pending_flushes_;
        if (error != 0 && error_ == 0) {
            error_ = error;
            error_path_ = std::move(task.path);  // a move: nothing to allocate here
        }
        room_.notify_one();
    }
}

}  // namespace platform::updater
