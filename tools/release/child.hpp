#pragma once
// Runs a program with an argument vector (never a shell), feeds it a given standard input or
// /dev/null, and collects what it printed. The input is closed once written, so a program that
// asks for more than it is given sees the end of input instead of waiting.

#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace release {

struct Finished {
    int exit_status = -1;  // -1 when killed by a signal
    std::string output;    // standard output and standard error together
};

platform::Result<Finished> run_program(const std::vector<std::string>& argv,
                                       const std::optional<std::string>& input);

}  // namespace release
