#pragma once
// The shell's own page commands, named once: the record's permissions, the main window's grants
// and the core's dispatch table all read this table, so a command cannot be dispatched without a
// permission, or granted under a name that does not exist.

#include <array>
#include <cstddef>
#include <string_view>

namespace app_record {

enum class ShellCommand {
    close_answer,
    close_texts,
    update_state,
    update_check,
    update_download,
    update_restart,
};

struct ShellCommandName {
    ShellCommand command;
    std::string_view name;   // as the page invokes it
    std::string_view grant;  // the main window's capability that allows it
};

inline constexpr std::array<ShellCommandName, 6> shell_commands = {{
    {ShellCommand::close_answer, "close_answer", "close-answer"},
    {ShellCommand::close_texts, "close_texts", "close-answer"},
    {ShellCommand::update_state, "update_state", "updates"},
    {ShellCommand::update_check, "update_check", "updates"},
    {ShellCommand::update_download, "update_download", "updates"},
    {ShellCommand::update_restart, "update_restart", "updates"},
}};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < shell_commands.size(); ++i)
        if (static_cast<std::size_t>(shell_commands[i].command) != i) return false;
    return true;
}
static_assert(in_enum_order(), "shell_commands is indexed by ShellCommand");

constexpr std::string_view name_of(ShellCommand command) {
    return shell_commands[static_cast<std::size_t>(command)].name;
}

}  // namespace app_record
