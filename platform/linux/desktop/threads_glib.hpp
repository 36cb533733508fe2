#pragma once
// The backend's threads (platform/threads.hpp, time.hpp): posting work to the main thread, where
// every GTK and WebKit call runs, the worker pool and named workers beside it. Tasks run in the
// order they were posted, from the GLib default main context; timers are GLib timeouts on the
// same context. Once the loop has ended, close() makes post() and post_after() refuse, and timers
// still waiting never fire: a task that could never run is dropped at once instead of waiting
// forever.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/common/worker_pool.hpp"
#include "platform/result.hpp"
#include "platform/threads.hpp"
#include "platform/time.hpp"

namespace platform::linux_backend {

class GlibThreads final : public Threads, public Clock {
public:
    GlibThreads();  // the constructing thread is the main thread
    GlibThreads(const GlibThreads&) = delete;
    GlibThreads& operator=(const GlibThreads&) = delete;

    bool is_main_thread() const override { return std::this_thread::get_id() == id_; }
    // False, and the task dropped, once closed.
    bool post(std::function<void()> task) override;
    // A cancelled timer's source stays attached until its time, then does nothing.
    Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    void spawn(std::function<void()> task) override;
    Status start_worker(std::string name, std::function<void()> task) override;

    // Main thread, after the loop has ended.
    void close();
    // Drops what waits for a worker; the task in hand runs to its end.
    void close_workers() { workers_.close(); }

    struct Queue;

private:
    std::thread::id id_;
    std::shared_ptr<Queue> queue_;
    common::WorkerPool workers_{4};
};

}  // namespace platform::linux_backend
