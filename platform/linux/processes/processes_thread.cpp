/*
 * Runs a task on a temporary thread whose stack has the requested size, and blocks the caller
 * until it ends.
 */
#include <pthread.h>

#include "platform/processes.hpp"

namespace platform::processes {
namespace {

void* run(void* task) {
    (*static_cast<const std::function<void()>*>(task))();
    return nullptr;
}

}  // namespace

// False means that no thread was made and `task` never ran.
bool run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& task) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    bool created =
        pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&task)) == 0;
    pthread_attr_destroy(&attributes);
    // The thread holds only the address of `task`, so the caller's object must outlive it: hence
    // the join.
    if (created) pthread_join(thread, nullptr);
    return created;
}

}  // namespace platform::processes
