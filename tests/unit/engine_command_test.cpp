// Which engine runs, with which arguments and variables, from the file beside the executable or
// from the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "src/engine/command.hpp"

namespace {

namespace fs = std::filesystem;
using varnex::engine::prepare_command;
using Env = std::map<std::string, std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The returned function holds its own copy of the map, so it stays valid after the caller's is
// gone. An unset variable gives nullopt and one set to nothing gives an empty string; the error
// texts tested below depend on that difference.
varnex::engine::EnvLookup lookup(Env env) {
    return [env](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
}

// Gives each test an empty folder to stand for the one the executable lies in. Tests put a
// varnex-engine file, folder or link there, and the folder goes away after each test.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
        // dir is set only once the folder exists.
        char pattern[] = "/tmp/varnex-command.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The bytes FF and FE occur nowhere in valid UTF-8, so this value is unreadable as text wherever
// it is used.
const std::string not_utf8 = "/opt/\xff\xfe/engine";

struct Case {
    const char* name;
    Env env;
    std::string program;
    std::vector<std::string> args;
};

// The engine variable wins over the CLI one. An engine program gets "app" and then the user's
// arguments; node gets the CLI script ahead of those, so {"one", "two words"} becomes {"cli.js",
// "app", "one", "two words"}. An argument with a space stays one argument.
TEST(PrepareCommand, DevelopmentRunsFromTheEnvironment) {
    const Case cases[] = {
        {"engine variable",
         {{"VARNEX_ENGINE", "/opt/eng"}, {"VARNEX_CLI", "cli.js"}},
         "/opt/eng",
         {"app", "one", "two words"}},
        {"cli only: node from the search path",
         {{"VARNEX_CLI", "/src/cli.js"}},
         "node",
         {"/src/cli.js", "app", "one", "two words"}},
        {"node path",
         {{"VARNEX_NODE", "/usr/local/bin/node"}, {"VARNEX_CLI", "cli.js"}},
         "/usr/local/bin/node",
         {"cli.js", "app", "one", "two words"}},
        {"engine not UTF-8 counts as absent",
         {{"VARNEX_ENGINE", not_utf8}, {"VARNEX_CLI", "c.js"}},
         "node",
         {"c.js", "app", "one", "two words"}},
        {"node not UTF-8 counts as absent",
         {{"VARNEX_NODE", not_utf8}, {"VARNEX_CLI", "c.js"}},
         "node",
         {"c.js", "app", "one", "two words"}},
        // Set but empty names nothing to run: as if unset.
        {"empty engine counts as absent",
         {{"VARNEX_ENGINE", ""}, {"VARNEX_CLI", "c.js"}},
         "node",
         {"c.js", "app", "one", "two words"}},
        {"empty node counts as absent",
         {{"VARNEX_NODE", ""}, {"VARNEX_CLI", "c.js"}},
         "node",
         {"c.js", "app", "one", "two words"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing nullopt for the executable leaves no folder to look beside, so the choice rests
        // on the variables alone.
        auto choice = prepare_command(std::nullopt, lookup(c.env), {"one", "two words"});
        ASSERT_TRUE(choice.ok()) << choice.error().message;
        EXPECT_FALSE(choice->packaged);
        EXPECT_EQ(choice->command.program, c.program);
        EXPECT_EQ(choice->command.args, c.args);
        EXPECT_EQ(choice->command.env, (Pairs{{"VARNEX_SHELL_KEY", "1"}}));
    }
}

// The reason given is the state of VARNEX_CLI, the last one tried. With an empty engine variable
// and no CLI the text says "not found"; with both empty it says "was empty". VARNEX_NODE alone
// isn't enough, because node would have no script to run.
TEST(PrepareCommand, WithoutEngineOrCliSaysWhy) {
    const std::pair<Env, std::string> cases[] = {
        {{}, "set VARNEX_ENGINE or VARNEX_CLI: environment variable not found"},
        {{{"VARNEX_NODE", "/usr/bin/node"}},
         "set VARNEX_ENGINE or VARNEX_CLI: environment variable not found"},
        {{{"VARNEX_CLI", not_utf8}},
         "set VARNEX_ENGINE or VARNEX_CLI: environment variable was not valid unicode"},
        {{{"VARNEX_ENGINE", ""}},
         "set VARNEX_ENGINE or VARNEX_CLI: environment variable not found"},
        {{{"VARNEX_ENGINE", ""}, {"VARNEX_CLI", ""}},
         "set VARNEX_ENGINE or VARNEX_CLI: environment variable was empty"},
    };
    for (const auto& [env, text] : cases) {
        auto choice = prepare_command(std::nullopt, lookup(env), {});
        ASSERT_FALSE(choice.ok());
        EXPECT_EQ(choice.error().message, text);
    }
}

TEST_F(Folder, PackagedEngineFileWinsOverTheEnvironment) {
    std::ofstream(dir / "varnex-engine") << "#!/bin/sh\n";
    // The varnex file itself is never created: only its folder matters for finding the engine
    // beside it.
    auto choice = prepare_command(dir / "varnex",
                                  lookup({{"VARNEX_ENGINE", "/opt/eng"}, {"VARNEX_CLI", "c.js"}}),
                                  {"--flag", "x"});
    ASSERT_TRUE(choice.ok());
    EXPECT_TRUE(choice->packaged);
    EXPECT_EQ(choice->command.program, (dir / "varnex-engine").string());
    EXPECT_EQ(choice->command.args, (std::vector<std::string>{"app", "--flag", "x"}));
    // The list is compared in order. VARNEX_LOGIN_PATH is set for packaged runs only; the
    // development cases above expect the shell key alone.
    EXPECT_EQ(choice->command.env, (Pairs{{"VARNEX_LOGIN_PATH", "1"}, {"VARNEX_SHELL_KEY", "1"}}));

    // Packaged runs do not even need the variables.
    auto bare = prepare_command(dir / "varnex", lookup({}), {});
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare->packaged);
}

TEST_F(Folder, OnlyARegularFileCounts) {
    // A folder with the engine's name must not be taken for the engine, so the choice falls
    // through to the environment.
    fs::create_directory(dir / "varnex-engine");
    auto folder = prepare_command(dir / "varnex", lookup({{"VARNEX_ENGINE", "/opt/eng"}}), {});
    ASSERT_TRUE(folder.ok());
    EXPECT_FALSE(folder->packaged);
    EXPECT_EQ(folder->command.program, "/opt/eng");
    fs::remove(dir / "varnex-engine");

    // A symbolic link to a file counts; a dangling one does not.
    std::ofstream(dir / "real-engine") << "";
    // The path returned is the link's own, not the file it points to.
    fs::create_symlink(dir / "real-engine", dir / "varnex-engine");
    EXPECT_EQ(varnex::engine::bundled_engine(dir / "varnex"), dir / "varnex-engine");
    // With the target gone the link still exists but leads nowhere, which must count as no engine.
    fs::remove(dir / "real-engine");
    EXPECT_EQ(varnex::engine::bundled_engine(dir / "varnex"), std::nullopt);

    // No folder part at all: nothing to look beside.
    EXPECT_EQ(varnex::engine::bundled_engine("varnex"), std::nullopt);
}

// The count decides how much is read, as this array has no closing null pointer. Empty arguments
// are kept, since dropping one would shift the meaning of those after it.
TEST(PrepareCommand, ShellArgumentsAreEverythingAfterTheProgramName) {
    const char* argv[] = {"/usr/bin/varnex", "a b", "", "--x"};
    EXPECT_EQ(varnex::engine::shell_arguments(4, argv),
              (std::vector<std::string>{"a b", "", "--x"}));
    EXPECT_TRUE(varnex::engine::shell_arguments(1, argv).empty());
}

}  // namespace
