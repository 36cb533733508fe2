#pragma once
// Gets an unpacked tree onto disk with as little waiting as the file system allows. While the
// unpacking goes on, a thread of its own starts the write-back of each file: every few megabytes
// of a large one as it is written, and the rest as soon as it is complete, so the disk works while
// later entries are inflated. At the end every file and folder is flushed (fsync), from several
// threads at once: their data is mostly on disk by then, and flushes that run together share the
// file system's journal commits and the disk's cache flushes, where one after the other each
// would pay for its own.
//
// Used from one thread (the unpacking); the write-back thread only touches descriptors handed to
// it. At most a bounded number of descriptors wait for it, so a package of many small files
// never runs out of them: the unpacking waits instead.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/result.hpp"

namespace platform::updater {

class Flusher {
public:
    Flusher() = default;
    ~Flusher();
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    Status start();

    // A regular file being written: `written` bytes of it so far.
    Status file_progress(const std::filesystem::path& file, std::uint64_t written);
    // A regular file written in full (and closed by whoever wrote it).
    Status file_done(const std::filesystem::path& file);

    // Flushes every file handed over and every one of `folders`. The first failure is the result.
    Status finish(const std::vector<std::filesystem::path>& folders);

private:
    struct Task {
        int fd;
        std::uint64_t from, to;  // write-back to start; to == 0: to the end, then close
    };
    Status open_current(const std::filesystem::path& file);
    void hand_over(Task task);
    void run() noexcept;

    // The unpacking thread's own: the file being written, how far its write-back was started,
    // and every file written.
    int current_fd_ = -1;
    std::filesystem::path current_;
    std::uint64_t started_to_ = 0;
    std::vector<std::filesystem::path> files_;

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Task> tasks_;
    std::size_t holding_ = 0;  // descriptors handed over and not yet closed
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform::updater
