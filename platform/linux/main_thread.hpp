#pragma once
// Posting work to the main thread, where every GTK and WebKit call runs. Tasks run in the order
// they were posted, from the GLib default main context; timers are GLib timeouts on the same
// context. Once the loop has ended, close() makes post() and post_after() refuse, and timers
// still waiting never fire: a task that could never run is dropped at once instead of waiting
// forever. Workers are named threads of their own beside it.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/result.hpp"
#include "platform/time.hpp"

namespace platform::linux_backend {

class MainThread {
public:
    MainThread();  // the constructing thread is the main thread
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // Any thread. False, and the task dropped, once closed.
    bool post(std::function<void()> task);
    // Any thread. A cancelled timer's source stays attached until its time, then does nothing.
    Timer post_after(std::chrono::milliseconds delay, std::function<void()> task);

    // Main thread, after the loop has ended.
    void close();

    struct Queue;

private:
    std::thread::id id_;
    std::shared_ptr<Queue> queue_;
};

// Any thread. Starts `task` on a detached thread called `name`.
Status start_worker(const std::string& name, std::function<void()> task);

}  // namespace platform::linux_backend
