#include "platform/linux/desktop/threads_glib.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"

namespace platform::linux_backend {

struct GlibThreads::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;  // an idle source will drain the queue
    bool closed = false;
};

namespace {

// One idle source per batch: it drains what is queued, and a task posted meanwhile schedules the
// next batch, so a busy poster cannot starve the loop's other sources.
gboolean drain(gpointer data) {
    auto* queue = static_cast<GlibThreads::Queue*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue->mutex);
        batch.swap(queue->tasks);
        queue->scheduled = false;
    }
    for (auto& task : batch) {
        guarded("a main-thread task", [&] { task(); });
    }
    return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<std::shared_ptr<GlibThreads::Queue>*>(data); }

gboolean drain_shared(gpointer data) {
    return drain(static_cast<std::shared_ptr<GlibThreads::Queue>*>(data)->get());
}

// What a timeout source holds: the queue, to learn whether the loop has ended, and the task.
struct Waiting {
    std::shared_ptr<GlibThreads::Queue> queue;
    std::shared_ptr<TimerTask> timer;
};

gboolean fire(gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    {
        // Both close() and this run on the main thread; the lock is for post's other threads.
        std::unique_lock lock(waiting->queue->mutex);
        if (waiting->queue->closed) {
            lock.unlock();
            (void)waiting->timer->cancel();  // too late to run: let go of what it holds
            return G_SOURCE_REMOVE;
        }
    }
    guarded("a main-thread task", [&] { waiting->timer->fire(); });
    return G_SOURCE_REMOVE;
}

void forget(gpointer data) { delete static_cast<Waiting*>(data); }

gpointer work(gpointer data) {
    std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
    guarded("a worker thread", [&] { (*task)(); });
    return nullptr;
}

}  // namespace

GlibThreads::GlibThreads() : id_(std::this_thread::get_id()), queue_(std::make_shared<Queue>()) {}

bool GlibThreads::post(std::function<void()> task) {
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

Timer GlibThreads::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    auto timer = std::make_shared<TimerTask>(std::move(task));
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closed) return {};
    }
    auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
    GSource* source = g_timeout_source_new(static_cast<guint>(milliseconds));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, fire, new Waiting{queue_, timer}, forget);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return Timer(std::move(timer));
}

void GlibThreads::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        dropped.swap(queue_->tasks);
    }
}

void GlibThreads::spawn(std::function<void()> task) {
    if (!workers_.spawn(std::move(task)))
        log_line("error", "a worker task was dropped: the pool is closed");
}

Status GlibThreads::start_worker(std::string name, std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    GError* error = nullptr;
    GThread* thread = g_thread_try_new(name.c_str(), work, heap, &error);
    if (!thread) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        delete heap;
        return fail("could not start the thread \"" + name + "\": " + why);
    }
    g_thread_unref(thread);  // detached: nothing joins it
    return {};
}

}  // namespace platform::linux_backend
