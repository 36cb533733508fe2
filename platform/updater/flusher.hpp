#pragma once
// Gets an unpacked tree onto disk while the unpacking is still going: a thread of its own starts
// the write-back of each large file every few megabytes as it is written, and flushes (fsync)
// each file as soon as it is complete, so the disk works while later entries are inflated. At the
// end only the folders are left to flush. Durable the same as flushing every file and folder
// after unpacking, and most of the waiting is hidden behind the inflating.
//
// Used from one thread (the unpacking); the flushing thread only ever touches descriptors handed
// to it. At most a bounded number of files wait to be flushed, so a package of many small files
// never runs out of descriptors: the unpacking waits for the flusher instead.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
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

    // A regular file just written in full (and closed by whoever wrote it).
    Status file_done(const std::filesystem::path& file);
    // A regular file being written: `written` bytes of it so far. Opens the file once.
    Status file_progress(const std::filesystem::path& file, std::uint64_t written);

    // Waits for every file handed over, then flushes `folders` (deepest first). The first failure
    // of any flush is the result.
    Status finish(const std::vector<std::filesystem::path>& folders);

private:
    struct Task {
        int fd;
        std::uint64_t from, to;  // write-back to start; to == 0: flush and close
        std::string path;        // for the message
    };
    Status hand_over(Task task);
    Status open_current(const std::filesystem::path& file);
    void run() noexcept;

    // The unpacking thread's own: the file being written and how far its write-back was started.
    int current_fd_ = -1;
    std::filesystem::path current_;
    std::uint64_t started_to_ = 0;

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Task> tasks_;
    std::size_t pending_flushes_ = 0;
    bool stopping_ = false;
    int error_ = 0;
    std::string error_path_;
    std::thread thread_;
};

}  // namespace platform::updater
