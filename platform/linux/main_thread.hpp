#pragma once
// Posting work to the main thread, where every GTK and WebKit call runs. Tasks run in the order
// they were posted, from the GLib default main context. Once the loop has ended, close() makes
// post() refuse: a task that could never run is dropped at once instead of waiting forever.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::linux_backend {

class MainThread {
public:
    MainThread();  // the constructing thread is the main thread
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // Any thread. False, and the task dropped, once closed.
    bool post(std::function<void()> task);

    // Main thread, after the loop has ended.
    void close();

    struct Queue;

private:
    std::thread::id id_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace platform::linux_backend
