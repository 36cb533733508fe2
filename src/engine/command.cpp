#include "src/engine/command.hpp"

#include <cstdlib>

#include "platform/utf8/utf8.hpp"

namespace varnex::engine {

namespace {

// A variable's value as text, or why it cannot be used. Set but empty names no program or
// script, so it counts as absent too (`VARNEX_ENGINE= varnex` is a development run without it).
platform::Result<std::string> read_variable(const EnvLookup& env, std::string_view name) {
    auto raw = env(name);
    if (!raw) return platform::fail("environment variable not found");
    if (raw->empty()) return platform::fail("environment variable was empty");
    if (!platform::utf8::valid(*raw))
        return platform::fail("environment variable was not valid unicode");
    return std::move(*raw);
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

platform::Result<CommandChoice> prepare_command(
    const std::optional<std::filesystem::path>& executable, const EnvLookup& env,
    std::vector<std::string> shell_args) {
    CommandChoice choice;
    PreparedCommand& command = choice.command;
    std::optional<std::filesystem::path> packaged;
    if (executable) packaged = bundled_engine(*executable);

    if (packaged) {
        choice.packaged = true;
        command.packaged = true;
        command.program = packaged->string();
        command.env.emplace_back("VARNEX_LOGIN_PATH", "1");
    } else if (auto engine = read_variable(env, "VARNEX_ENGINE")) {
        command.program = std::move(*engine);
    } else {
        auto node = read_variable(env, "VARNEX_NODE");
        auto cli = read_variable(env, "VARNEX_CLI");
        if (!cli) return platform::fail("set VARNEX_ENGINE or VARNEX_CLI: " + cli.error().message);
        command.program = node ? std::move(*node) : std::string("node");
        command.args.push_back(std::move(*cli));
    }

    command.args.emplace_back("app");
    for (auto& arg : shell_args) command.args.push_back(std::move(arg));
    command.env.emplace_back("VARNEX_SHELL_KEY", "1");
    return choice;
}

std::vector<std::string> shell_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace varnex::engine
