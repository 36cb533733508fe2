#include "platform/linux/main_thread.hpp"

#include <glib.h>

#include <cstdio>

namespace platform::linux_backend {

struct MainThread::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;  // an idle source will drain the queue
    bool closed = false;
};

namespace {

// One idle source per batch: it drains what is queued, and a task posted meanwhile schedules the
// next batch, so a busy poster cannot starve the loop's other sources.
gboolean drain(gpointer data) {
    auto* queue = static_cast<MainThread::Queue*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue->mutex);
        batch.swap(queue->tasks);
        queue->scheduled = false;
    }
    for (auto& task : batch) {
        try {
            task();
        } catch (...) {
            std::fputs("a main-thread task ended with an exception\n", stderr);
        }
    }
    return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<std::shared_ptr<MainThread::Queue>*>(data); }

gboolean drain_shared(gpointer data) {
    return drain(static_cast<std::shared_ptr<MainThread::Queue>*>(data)->get());
}

}  // namespace

MainThread::MainThread() : id_(std::this_thread::get_id()), queue_(std::make_shared<Queue>()) {}

bool MainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closed) return false;
        queue_->tasks.push_back(std::move(task));
        if (queue_->scheduled) return true;
        queue_->scheduled = true;
    }
    // The source holds its own share of the queue: it may fire after this object is gone.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain_shared, new std::shared_ptr<Queue>(queue_), release);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return true;
}

void MainThread::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        dropped.swap(queue_->tasks);
    }
}

}  // namespace platform::linux_backend
