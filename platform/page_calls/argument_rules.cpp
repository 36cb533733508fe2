/*
 * Decides from one table whether a page call's arguments fit its command, and words the refusal
 * when they do not. argument_refusal finds the command's row, walks its keys in table order and
 * returns the first fault, so one call gets one message. The table also serves call_routing.cpp,
 * which cuts a large call down to the keys listed here before it reaches the main thread.
 */
#include "platform/page_calls/argument_rules.hpp"

#include "app-record/shell_commands.hpp"

namespace platform::page_calls {
namespace {

using app_record::name_of;
using app_record::ShellCommand;
using Type = ArgumentType;
constexpr Shape object = Shape::object, anything = Shape::anything;

constexpr bool required = true, optional = false;

// An empty list passes, and so does an empty extensions list; other members of a filter are
// ignored. One bad entry fails the whole value, and the refusal names the key but not the entry.
bool is_filters(const Json& value) {
    if (!value.is_array()) return false;
    for (const auto& filter : value) {
        if (!filter.is_object()) return false;
        auto name = filter.find("name");
        auto extensions = filter.find("extensions");
        if (name == filter.end() || !name->is_string()) return false;
        if (extensions == filter.end() || !extensions->is_array()) return false;
        for (const auto& extension : *extensions)
            if (!extension.is_string()) return false;
    }
    return true;
}

bool has_type(const Json& value, Type type) {
    switch (type) {
        case Type::boolean: return value.is_boolean();
        case Type::string: return value.is_string();
        case Type::filters: return is_filters(value);
    }
    return false;
}

std::string refusal(std::string_view command, std::string_view why) {
    std::string text = "invalid arguments: command ";
    text += command;
    text += ": ";
    text += why;
    return text;
}

}  // namespace

// A key that a command reads must be listed in its row: a large call loses unlisted keys in
// keep_what_is_read, while a small one still carries them. The count must match the keys filled
// in, as readers stop there, and a row has room for five.
const std::array<CommandArguments, 13>& argument_table() {
    // clang-format off
    static const std::array<CommandArguments, 13> table = {{
        {name_of(ShellCommand::close_answer), object, 1, {{{"close", Type::boolean, required}}}},
        {name_of(ShellCommand::close_texts), object, 3, {{{"message", Type::string, required},
                                                          {"close", Type::string, required},
                                                          {"wait", Type::string, required}}}},
        {name_of(ShellCommand::update_state), anything, 0, {}},
        {name_of(ShellCommand::update_check), object, 1, {{{"byHand", Type::boolean, required}}}},
        {name_of(ShellCommand::update_download), anything, 0, {}},
        {name_of(ShellCommand::update_restart), anything, 0, {}},
        {name_of(ShellCommand::app_info), anything, 0, {}},
        {"window.start_dragging", object, 0, {}},
        {"window.toggle_maximize", object, 0, {}},
        {"dialog.open", object, 5, {{{"title", Type::string, optional},
                                     {"defaultPath", Type::string, optional},
                                     {"filters", Type::filters, optional},
                                     {"multiple", Type::boolean, optional},
                                     {"directory", Type::boolean, optional}}}},
        {"dialog.save", object, 3, {{{"title", Type::string, optional},
                                     {"defaultPath", Type::string, optional},
                                     {"filters", Type::filters, optional}}}},
        {"clipboard.read_text", object, 0, {}},
        {"clipboard.write_text", object, 1, {{{"text", Type::string, required}}}},
    }};
    // clang-format on
    return table;
}

// The result points into the static table, so it stays valid after the call.
const CommandArguments* arguments_of(std::string_view command) {
    for (const auto& entry : argument_table())
        if (entry.command == command) return &entry;
    return nullptr;
}

std::string_view type_wording(ArgumentType type) {
    switch (type) {
        case Type::boolean: return "a boolean";
        case Type::string: return "a string";
        case Type::filters: return "a list of {name: string, extensions: [string]}";
    }
    return "of another type";
}

std::optional<std::string> argument_refusal(std::string_view command, const Json& args) {
    // No row gives the same empty answer as good arguments, so this cannot serve as a check that a
    // command exists; route_call asks the registry for that first.
    const CommandArguments* entry = arguments_of(command);
    if (!entry) return std::nullopt;
    if (entry->shape == Shape::anything) return std::nullopt;
    const Json& given = args;
    if (!given.is_object()) return refusal(command, "takes an object");
    for (std::size_t i = 0; i < entry->count; ++i) {
        const ArgumentRule& rule = entry->keys[i];
        auto it = given.find(rule.key);
        // Null counts as absent only for an optional key. For clipboard.write_text, {} gives
        // "missing required key text", but {"text": null} goes on to the type check and gives "key
        // text must be a string".
        if (it == given.end() || (!rule.required && it->is_null())) {
            if (!rule.required) continue;
            return refusal(command, "missing required key " + std::string(rule.key));
        }
        if (!has_type(*it, rule.type))
            return refusal(command, "key " + std::string(rule.key) + " must be " +
                                        std::string(type_wording(rule.type)));
    }
    return std::nullopt;
}

}  // namespace platform::page_calls
