#pragma once
// The single-instance guard: one copy runs per user; a later launch hands its arguments and
// working folder to it.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class App;
// Main thread, in the copy that runs.
using SecondLaunch =
    std::function<void(App, std::vector<std::string> args, std::string working_folder)>;

class Instance {
public:
    virtual ~Instance() = default;
    // Main thread: gives the guard up, so that a copy started from now on runs by itself.
    virtual void release_single_instance() = 0;
};

}  // namespace platform
