#pragma once
// A fixed, small pool of worker threads with one queue, shared by every backend. The threads are
// started on the first task and detached: nothing joins them. Each thread holds its own share of
// the queue, so the pool object may go away (or the process may begin to exit) while a task runs
// without freeing memory under it. After close() queued tasks are dropped and the threads end
// once they finish the task in hand.

#include <cstddef>
#include <functional>
#include <memory>

namespace platform::common {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the task; false (task dropped) once closed or when no thread could be started.
    bool spawn(std::function<void()> task);
    void close();

    struct Queue;

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace platform::common
