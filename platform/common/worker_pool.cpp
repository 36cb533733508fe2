#include "platform/common/worker_pool.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/common/guarded.hpp"
#include "platform/log_line/log_line.hpp"

namespace platform::common {

struct WorkerPool::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    std::size_t wanted = 0;
    std::size_t started = 0;
    std::size_t idle = 0;  // threads waiting for a task
    bool closed = false;
};

namespace {

void work(std::shared_ptr<WorkerPool::Queue> queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            ++queue->idle;
            queue->ready.wait(lock, [&] { return queue->closed || !queue->tasks.empty(); });
            --queue->idle;
            if (queue->closed) return;
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        // A task's exception must not end the process from a worker thread.
        guarded("a worker task", [&] { task(); });
    }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
    queue_->wanted = threads == 0 ? 1 : threads;
}

WorkerPool::~WorkerPool() { close(); }

bool WorkerPool::spawn(std::function<void()> task) {
    std::unique_lock lock(queue_->mutex);
    if (queue_->closed) return false;
    queue_->tasks.push_back(std::move(task));
    // One more thread when every started one is busy and the pool is not full.
    if (queue_->started < queue_->wanted && queue_->idle < queue_->tasks.size()) {
        try {
            std::thread(work, queue_).detach();
            ++queue_->started;
        } catch (const std::system_error&) {
            if (queue_->started == 0) {
                queue_->tasks.pop_back();
                return false;
            }
        }
    }
    lock.unlock();
    queue_->ready.notify_one();
    return true;
}

void WorkerPool::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        dropped.swap(queue_->tasks);
    }
    queue_->ready.notify_all();
    // `dropped` is destroyed here, outside the lock: a task's captures may do anything.
}

}  // namespace platform::common
