#pragma once
// The shell's own page commands, named once: the record's permissions, the main window's grants
// and the core's dispatch table all read this table, so a command cannot be dispatched without a
// permission, or granted under a name that does not exist.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace app_record {

enum class ShellCommand {
    close_answer,
    close_texts,
    update_state,
    update_check,
    update_download,
    update_restart,
    app_info,
};

struct ShellCommandName {
    ShellCommand command;
    std::string_view name;   // as the page invokes it
    std::string_view grant;  // the main window's capability that allows it
    // Its permissions are "allow-<permission>" and "deny-<permission>": a dot in the name would
    // read as a facility's scope ("app:allow-info"), and the shell's own are not scoped.
    std::string_view permission;
};

inline constexpr std::array<ShellCommandName, 7> shell_commands = {{
    {ShellCommand::close_answer, "close_answer", "close-answer", "close-answer"},
    {ShellCommand::close_texts, "close_texts", "close-answer", "close-texts"},
    {ShellCommand::update_state, "update_state", "updates", "update-state"},
    {ShellCommand::update_check, "update_check", "updates", "update-check"},
    {ShellCommand::update_download, "update_download", "updates", "update-download"},
    {ShellCommand::update_restart, "update_restart", "updates", "update-restart"},
    {ShellCommand::app_info, "app.info", "app-info", "app-info"},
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

inline std::string allowing_permission(const ShellCommandName& command) {
    return "allow-" + std::string(command.permission);
}
inline std::string denying_permission(const ShellCommandName& command) {
    return "deny-" + std::string(command.permission);
}

}  // namespace app_record
