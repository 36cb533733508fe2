#pragma once
// Which engine to run and how: decided once in `main`, from the file beside the executable or
// from the environment, before anything is registered. Pure, apart from the one file test of
// bundled_engine.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "src/engine/engine.hpp"

namespace varnex::engine {

// The raw value of an environment variable (any bytes), or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Looks variables up in this process's environment.
EnvLookup process_environment();

struct CommandChoice {
    PreparedCommand command;
    bool packaged = false;  // the engine lies beside the executable: log and single instance
};

// The prepared engine command:
// - packaged run (`varnex-engine` file beside `executable`): that file, with VARNEX_LOGIN_PATH=1;
//   the environment is not consulted;
// - VARNEX_ENGINE: its value as the program;
// - otherwise VARNEX_NODE (default "node") running VARNEX_CLI;
// then "app" and shell_args, and VARNEX_SHELL_KEY=1. A variable that is empty or not valid UTF-8
// counts as absent. With neither VARNEX_ENGINE nor VARNEX_CLI the error reads
// "set VARNEX_ENGINE or VARNEX_CLI: " and why VARNEX_CLI could not be read.
platform::Result<CommandChoice> prepare_command(
    const std::optional<std::filesystem::path>& executable, const EnvLookup& env,
    std::vector<std::string> shell_args);

// The shell's own arguments: argv after the program name, unchanged and in order.
std::vector<std::string> shell_arguments(int argc, const char* const* argv);

}  // namespace varnex::engine
