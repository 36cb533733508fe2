#pragma once
// The main thread and the workers beside it. Every toolkit operation runs on the main thread:
// the portable handles (App, Window, a page call's answer) bring each call there, once, and the
// backends' operations take it for granted. In builds with main-thread checks on (sanitizer and
// debug builds, and the test command's own) such an operation reached from any other thread
// stops the program, so a wrong call fails in the tests rather than touching the toolkit.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/result.hpp"

namespace platform {

// Any thread.
class Threads {
public:
    virtual ~Threads() = default;
    virtual bool is_main_thread() const = 0;
    virtual bool post(std::function<void()> task) = 0;   // to the main thread; false: dropped
    virtual void spawn(std::function<void()> task) = 0;  // on the worker pool
    // A thread of its own for long or blocking work; nothing joins it.
    virtual Status start_worker(std::string name, std::function<void()> task) = 0;

    // The one choice between running now and posting: at once on the main thread, else posted
    // there. False when it had to be posted and was refused (the loop has ended).
    bool on_main(std::function<void()> task) {
        if (!is_main_thread()) return post(std::move(task));
        task();
        return true;
    }
};

// Where a main-thread-only operation begins.
inline void expect_main_thread([[maybe_unused]] const Threads& threads,
                               [[maybe_unused]] const char* operation) {
#if VARNEX_MAIN_THREAD_CHECKS
    if (threads.is_main_thread()) return;
    std::fprintf(stderr, "%s was called off the main thread\n", operation);
    std::abort();
#endif
}

}  // namespace platform
