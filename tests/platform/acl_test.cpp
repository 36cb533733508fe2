// The access check: window x origin x frame x permission x command.
#include <gtest/gtest.h>

#include <memory>

#include "app-record/record.hpp"
#include "platform/acl/acl.hpp"

namespace {

// The one origin that the grants below name. The cases vary its scheme and port to show that both
// count.
const char* const page = "http://127.0.0.1:4000";

// Builds the registry from the app record's own permissions, then grants the main window a set of
// them on the page's origin. clipboard.write_text is left out on purpose of the cases below, which
// expect it to be refused although the registry knows the command.
std::unique_ptr<platform::acl::Registry> shell_registry() {
    auto registry =
        std::make_unique<platform::acl::Registry>(app_record::build().value().permissions);
    auto grant = [&](const char* id, std::vector<std::string> permissions) {
        // EXPECT does not stop the helper, so a refused grant is reported here and then shows
        // again as a denied command in the test that uses the registry.
        EXPECT_TRUE(registry->add({id, {"main"}, {page}, std::move(permissions)}).ok());
    };
    grant("title-bar", {"window:allow-start-dragging", "window:allow-toggle-maximize"});
    grant("file-dialogs", {"dialog:allow-save", "dialog:allow-open"});
    grant("clipboard", {"clipboard:allow-read-text"});
    grant("close-answer", {"allow-close-answer", "allow-close-texts"});
    grant("updates", {"allow-update-state", "allow-update-check", "allow-update-download",
                      "allow-update-restart"});
    return registry;
}

// Underscores become hyphens, and the part before a dot moves in front of a colon:
// window.start_dragging gives window:allow-start-dragging, while close_answer, having no dot, gets
// no prefix.
TEST(Acl, PermissionNames) {
    EXPECT_EQ(platform::acl::allowing_permission("close_answer"), "allow-close-answer");
    EXPECT_EQ(platform::acl::denying_permission("update_restart"), "deny-update-restart");
    EXPECT_EQ(platform::acl::allowing_permission("window.start_dragging"),
              "window:allow-start-dragging");
    EXPECT_EQ(platform::acl::allowing_permission("clipboard.read_text"),
              "clipboard:allow-read-text");
}

// One call as the registry sees it: the window's label, the caller's origin, whether it comes from
// the top document, and the command, with the decision expected.
struct Case {
    const char* window;
    const char* origin;
    bool top_frame;
    const char* command;
    bool allowed;
};

// The rows granted in full come first. Each refused row after them departs from a granted call in
// one respect, so a failure points at the part of the check that let it through.
TEST(Acl, DecidesByWindowOriginFrameAndGrant) {
    auto registry = shell_registry();
    const Case cases[] = {
        {"main", page, true, "close_answer", true},
        {"main", page, true, "close_texts", true},
        {"main", page, true, "update_state", true},
        {"main", page, true, "update_check", true},
        {"main", page, true, "update_download", true},
        {"main", page, true, "update_restart", true},
        {"main", page, true, "window.start_dragging", true},
        {"main", page, true, "window.toggle_maximize", true},
        {"main", page, true, "dialog.open", true},
        {"main", page, true, "dialog.save", true},
        {"main", page, true, "clipboard.read_text", true},
        {"main", page, true, "clipboard.write_text", false},              // never granted
        {"main", page, false, "close_answer", false},                     // not the top document
        {"main", "http://127.0.0.1:4001", true, "close_answer", false},   // another port
        {"main", "https://127.0.0.1:4000", true, "update_state", false},  // another scheme
        {"main", "null", true, "update_state", false},
        {"main", "", true, "update_state", false},
        {"other", page, true, "update_state", false},  // another window
        {"main", page, true, "no_such_command", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry->allows({c.window, c.origin, c.top_frame}, c.command), c.allowed)
            << c.window << " " << c.origin << " " << c.top_frame << " " << c.command;
}

// Opaque origins, such as those of sandboxed frames, all serialise to the text "null". The
// capability is accepted, but matching that text would grant the command to every such document,
// so the call must still be refused.
TEST(Acl, OpaqueScopeNamesNoOne) {
    platform::acl::Registry registry(app_record::build().value().permissions);
    ASSERT_TRUE(registry.add({"x", {"main"}, {"null"}, {"allow-update-state"}}).ok());
    EXPECT_FALSE(registry.allows({"main", "null", true}, "update_state"));
}

// Both capabilities match the same window and origin, so the refusal can only come from the
// denial; the allowing one is added first and must not settle the matter.
TEST(Acl, DenialWins) {
    platform::acl::Registry registry(app_record::build().value().permissions);
    ASSERT_TRUE(registry.add({"a", {"main"}, {page}, {"allow-update-state"}}).ok());
    ASSERT_TRUE(registry.add({"b", {"main"}, {page}, {"deny-update-state"}}).ok());
    EXPECT_FALSE(registry.allows({"main", page, true}, "update_state"));
}

// An undeclared permission, an empty window list and an empty origin list are each refused by add.
// The last check shows that a refused capability leaves no grant behind, even where its permission
// is a real one.
TEST(Acl, RefusesMalformedCapabilities) {
    platform::acl::Registry registry(app_record::build().value().permissions);
    EXPECT_FALSE(registry.add({"a", {"main"}, {page}, {"allow-everything"}}).ok());
    EXPECT_FALSE(registry.add({"b", {}, {page}, {"allow-update-state"}}).ok());
    EXPECT_FALSE(registry.add({"c", {"main"}, {}, {"allow-update-state"}}).ok());
    EXPECT_FALSE(registry.allows({"main", page, true}, "update_state"));
}

// Knowing a command is apart from allowing it: nothing is granted here. The names must match
// exactly, so the hyphenated form used in permission names is not a command.
TEST(Acl, KnowsOnlyDeclaredCommands) {
    platform::acl::Registry registry(app_record::build().value().permissions);
    EXPECT_TRUE(registry.knows("close_answer"));
    EXPECT_TRUE(registry.knows("clipboard.write_text"));
    EXPECT_FALSE(registry.knows("close-answer"));
    EXPECT_FALSE(registry.knows("shell.execute"));
}

}  // namespace
