#pragma once
// The pipe ends of platform/processes.hpp over descriptors, for the spawn.

#include <memory>

#include "platform/processes.hpp"

namespace platform::processes {

// Each takes ownership of `fd`. The input is made non-blocking (the other end is unaffected).
std::unique_ptr<Input> input_on(int fd);
std::unique_ptr<Output> output_on(int fd);

}  // namespace platform::processes
