#pragma once
// Time in the seam: a task posted to the main thread after a delay (Clock), and the handle that
// cancels it. The backend keeps a share of the TimerTask until the time comes (a GLib timeout on
// Linux, a manual clock in the tests' fake) and then fires it on the main thread.
//
// Cancel and fire race by nature: whichever takes the task first decides. Cancel is safe from any
// thread, any number of times, after the task has run and after the application is gone; once it
// returns the task will not start, though a task that has already started runs to its end.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

class TimerTask {
public:
    explicit TimerTask(std::function<void()> task) : task_(std::move(task)) {}

    // The backend, on the main thread, when the delay is over: runs the task unless it was
    // cancelled or has run already. True when it ran.
    bool fire() {
        auto task = take();
        if (!task) return false;
        task();
        return true;
    }

    // True when this call kept the task from running.
    bool cancel() {
        // Dropped outside the lock: what the task holds may do anything on its way out.
        return static_cast<bool>(take());
    }

private:
    std::function<void()> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(task_, nullptr);
    }

    std::mutex mutex_;
    std::function<void()> task_;
};

// Cheap to copy; every copy cancels the same task. A default Timer has none.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::shared_ptr<TimerTask> task) : task_(std::move(task)) {}

    bool cancel() const { return task_ && task_->cancel(); }
    // False for a timer the backend refused: its task was dropped and will never run.
    explicit operator bool() const { return task_ != nullptr; }

private:
    std::shared_ptr<TimerTask> task_;
};

// Any thread.
class Clock {
public:
    virtual ~Clock() = default;
    // To the main thread once `delay` has passed; an empty Timer when refused (task dropped).
    virtual Timer post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace platform
