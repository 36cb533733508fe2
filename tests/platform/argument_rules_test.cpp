// The one table of the page commands' arguments: every command the page can be granted has its
// rules, and every refusal of them is worded alike, the shell's commands and the platform's.
#include "platform/page_calls/argument_rules.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app-record/shell_commands.hpp"
#include "platform/acl/acl.hpp"

namespace {

using platform::Json;
using platform::page_calls::argument_refusal;
using platform::page_calls::argument_table;

// Joins the shell's own commands with those in the allow lists of the platform's permissions. A
// set, because a command may be named by more than one permission and counts once.
std::set<std::string> grantable_commands() {
    std::set<std::string> names;
    for (const auto& command : app_record::shell_commands) names.emplace(command.name);
    for (const auto& permission : platform::acl::platform_permissions())
        for (const auto& command : permission.allow) names.insert(command);
    return names;
}

// emplace reports false for a name already in the set, which catches a command listed twice; a set
// alone would hide it.
TEST(ArgumentRules, TheTableNamesEveryCommandOnce) {
    std::set<std::string> in_table;
    for (const auto& entry : argument_table())
        EXPECT_TRUE(in_table.emplace(entry.command).second) << entry.command << " twice";
    // Equality works both ways: a command that can be granted but has no rules fails, and so do
    // rules for a command that nobody can be granted.
    EXPECT_EQ(in_table, grantable_commands());
}

// Each command, with whatever it is given that is not an object, and with each of its keys
// missing, null or of another type: always the same three forms. The shell's commands without
// arguments read nothing and take anything; the platform's take one object.
TEST(ArgumentRules, EveryCommandWordsItsRefusalsAlike) {
    // One value for each wrong type to try. The two arrays matter for the list-typed keys: [1] and
    // [{}] are arrays, yet their elements lack the name and extensions, so they must be refused
    // too.
    const Json values[] = {true, "text", 1.5, Json::array({1}), Json::array({Json::object()})};
    for (const auto& entry : argument_table()) {
        std::string command(entry.command);
        std::string prefix = "invalid arguments: command " + command + ": ";
        // The text "{}" is a JSON string, not an object, and an empty array is no object either;
        // neither may pass for empty arguments.
        for (const Json& not_object :
             {Json(42), Json("{}"), Json::array(), Json(false), Json(nullptr)}) {
            // Commands of another shape accept even these values, so for them no refusal is
            // expected.
            auto expected = entry.shape == platform::page_calls::Shape::object
                                ? std::optional<std::string>(prefix + "takes an object")
                                : std::nullopt;
            EXPECT_EQ(argument_refusal(command, not_object), expected)
                << command << " " << not_object.dump();
        }

        // Every key given well: accepted; so are no arguments at all when nothing is required.
        Json good = Json::object();
        // Remembers whether some key is required, since an empty object is acceptable only when
        // none is.
        bool any_required = false;
        for (std::size_t i = 0; i < entry.count; ++i) {
            const auto& rule = entry.keys[i];
            any_required |= rule.required;
            using Type = platform::page_calls::ArgumentType;
            // Builds one well-formed value by the rule's type, so that the cases below can spoil a
            // single key while the others stay valid, and the refusal is sure to be about that
            // key.
            good[std::string(rule.key)] =
                rule.type == Type::boolean  ? Json(true)
                : rule.type == Type::string ? Json("s")
                                            : Json::parse(R"([{"name":"n","extensions":["png"]}])");
        }
        EXPECT_EQ(argument_refusal(command, good), std::nullopt) << command << " " << good.dump();
        // Unknown keys are ignored, not refused, so a page may send more than the table names.
        Json extra = good;
        extra["unknownKey"] = Json::array();
        EXPECT_EQ(argument_refusal(command, extra), std::nullopt) << command;
        if (!any_required) {
            EXPECT_EQ(argument_refusal(command, Json::object()), std::nullopt) << command;
        }

        for (std::size_t i = 0; i < entry.count; ++i) {
            const auto& rule = entry.keys[i];
            std::string key(rule.key);
            // For close_answer and its key close this gives "invalid arguments: command
            // close_answer: key close must be a boolean".
            std::string wrong = prefix + "key " + key + " must be " +
                                std::string(platform::page_calls::type_wording(rule.type));
            // Two ways of not giving a key, kept apart: here it is absent, and below it is present
            // with null.
            Json missing = good;
            missing.erase(key);
            Json null_value = good;
            null_value[key] = nullptr;
            if (rule.required) {
                // A required key that is null counts as present with the wrong type, so it gets
                // the type wording and not the missing one.
                EXPECT_EQ(argument_refusal(command, missing),
                          prefix + "missing required key " + key);
                EXPECT_EQ(argument_refusal(command, null_value), wrong);
            } else {
                // For an optional key, null means the same as leaving it out.
                EXPECT_EQ(argument_refusal(command, missing), std::nullopt)
                    << command << " " << key;
                EXPECT_EQ(argument_refusal(command, null_value), std::nullopt)
                    << command << " " << key;
            }
            for (const Json& value : values) {
                Json given = good;
                given[key] = value;
                // Skips the values that suit the key's type. For a string key, "text" differs from
                // the good "s" but is still a string, so it is skipped, and true, 1.5, [1] and
                // [{}] must be refused. For a list key none of the five fits.
                bool fits = value == good[key] || (value.is_boolean() && good[key].is_boolean()) ||
                            (value.is_string() && good[key].is_string());
                if (fits) continue;
                EXPECT_EQ(argument_refusal(command, given), wrong)
                    << command << " " << key << "=" << value.dump();
            }
        }
    }
}

// Fixed texts written out in full, unlike the test above, which builds its expectations from the
// table itself and so would follow a wrong key name or a wrong type in it. They include likely
// slips: "true" as a string, Close for close, by_hand for byHand, and a filter without its
// extensions.
TEST(ArgumentRules, TheCasesPageAuthorsMeet) {
    struct Case {
        const char* command;
        const char* args;
        const char* refusal;  // nullptr: accepted
    };
    // clang-format off
    const Case cases[] = {
        {"close_answer", R"({"close":true})", nullptr},
        {"close_answer", R"({"close":"true"})", "invalid arguments: command close_answer: key close must be a boolean"},
        {"close_answer", R"({"Close":true})", "invalid arguments: command close_answer: missing required key close"},
        {"close_answer", R"([true])", "invalid arguments: command close_answer: takes an object"},
        {"close_answer", "null", "invalid arguments: command close_answer: takes an object"},
        {"close_texts", R"({"message":"m","close":"c"})", "invalid arguments: command close_texts: missing required key wait"},
        {"close_texts", R"({"message":"m","close":"c","wait":1})", "invalid arguments: command close_texts: key wait must be a string"},
        {"close_texts", R"({"message":"","close":"","wait":""})", nullptr},
        {"update_check", R"({"by_hand":true})", "invalid arguments: command update_check: missing required key byHand"},
        {"update_check", R"({"byHand":false})", nullptr},
        {"update_state", R"({"anything":[1]})", nullptr},
        {"update_state", "7", nullptr},
        {"update_restart", "[[[]]]", nullptr},
        {"window.toggle_maximize", R"("x")", "invalid arguments: command window.toggle_maximize: takes an object"},
        {"window.start_dragging", "null", "invalid arguments: command window.start_dragging: takes an object"},
        {"window.start_dragging", R"({"x":1})", nullptr},
        {"clipboard.read_text", "42", "invalid arguments: command clipboard.read_text: takes an object"},
        {"clipboard.write_text", R"({})", "invalid arguments: command clipboard.write_text: missing required key text"},
        {"dialog.open", R"({"multiple":"yes"})", "invalid arguments: command dialog.open: key multiple must be a boolean"},
        {"dialog.open", R"({"title":null,"filters":null})", nullptr},
        {"dialog.save", R"({"directory":1})", nullptr},
        {"dialog.save", R"({"filters":[{"name":"Pictures","extensions":["png","*"]}],"defaultPath":"/tmp/a.png"})", nullptr},
        {"dialog.save", R"({"filters":{"name":"n"}})", "invalid arguments: command dialog.save: key filters must be a list of {name: string, extensions: [string]}"},
        {"dialog.save", R"({"filters":[{"name":"n"}]})", "invalid arguments: command dialog.save: key filters must be a list of {name: string, extensions: [string]}"},
        {"dialog.save", R"({"filters":[{"name":1,"extensions":[]}]})", "invalid arguments: command dialog.save: key filters must be a list of {name: string, extensions: [string]}"},
        {"dialog.open", R"({"filters":[{"name":"n","extensions":["png",3]}]})", "invalid arguments: command dialog.open: key filters must be a list of {name: string, extensions: [string]}"},
        {"dialog.open", R"({"filters":[7]})", "invalid arguments: command dialog.open: key filters must be a list of {name: string, extensions: [string]}"},
        // Names the table does not know are the dispatcher's to answer.
        {"no_such_command", "42", nullptr},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The arguments are kept as JSON text and parsed here, so a row reads as the page would
        // send it; "null" is the JSON null, not a missing argument.
        auto refusal = argument_refusal(c.command, Json::parse(c.args));
        // A null pointer cannot be made into a std::string, so the accepted rows are compared with
        // nullopt on a branch of their own.
        if (!c.refusal)
            EXPECT_EQ(refusal, std::nullopt) << c.command << " " << c.args;
        else
            EXPECT_EQ(refusal, std::optional<std::string>(c.refusal)) << c.command << " " << c.args;
    }
}

}  // namespace
