#pragma once
// The arguments of every page command, the shell's and the platform's, in one table, and the one
// wording of their refusals, so a page author meets the same text for the same fault whichever
// command and whichever backend answers:
//
//   invalid arguments: command <name>: takes an object
//   invalid arguments: command <name>: missing required key <key>
//   invalid arguments: command <name>: key <key> must be <a boolean | a string | ...>
//
// Keys not in the table are ignored, and an optional key whose value is null counts as left out.
// The shell's commands without arguments read nothing, so they take whatever comes; the
// platform's take one object, {} when there is nothing to say. The access check comes first,
// always: these rules are applied only to calls that passed it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/calls.hpp"

namespace platform::page_calls {

enum class ArgumentType {
    boolean,
    string,
    filters,  // [{name: string, extensions: [string, ...]}, ...]
};

struct ArgumentRule {
    std::string_view key;
    ArgumentType type;
    bool required;
};

enum class Shape {
    object,    // an object of the keys below
    anything,  // nothing is read
};

struct CommandArguments {
    std::string_view command;
    Shape shape;
    std::size_t count;
    std::array<ArgumentRule, 5> keys;
};

// Every command the page may call, with its keys; the shell's in the order of
// app_record::shell_commands, then the platform's.
const std::array<CommandArguments, 13>& argument_table();

// The entry of `command`, or none for a name the table does not know.
const CommandArguments* arguments_of(std::string_view command);

// The refusal of `args` for `command`, or none when they are fine (or the table has no entry).
std::optional<std::string> argument_refusal(std::string_view command, const Json& args);

// How a value of `type` is named in a refusal: "a boolean", "a string", ...
std::string_view type_wording(ArgumentType type);

}  // namespace platform::page_calls
