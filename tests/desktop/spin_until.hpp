#pragma once
// For tests of the backend's parts in real widgets: turns the default main context, as the
// application's loop would, until `done` holds or the limit passes. False on the limit.

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
