// The storage key against a real Secret Service: the gnome-keyring of scripts/lib/with-session.sh
// for the working cases; private buses of the tests' own for the keychains that cannot answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/secret_service/keychain_secret_service.hpp"
#include "platform/linux/secret_service/random_getrandom.hpp"
#include "src/key/key.hpp"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Ran {
    std::string out, err;
    int status = -1;
    std::chrono::milliseconds took{0};
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with `input` on its standard input and some variables changed (an empty value
// unsets). A program still running after 60 s is killed, so a hang fails instead of stalling.
Ran run(const std::vector<std::string>& argv, const std::string& input = "",
        const std::vector<std::pair<std::string, std::string>>& env = {}) {
    char out_path[] = "/tmp/varnex-keyring-out.XXXXXX";
    char err_path[] = "/tmp/varnex-keyring-err.XXXXXX";
    char in_path[] = "/tmp/varnex-keyring-in.XXXXXX";
    int out = ::mkstemp(out_path), err = ::mkstemp(err_path), in = ::mkstemp(in_path);
    [[maybe_unused]] auto written = ::write(in, input.data(), input.size());
    ::lseek(in, 0, SEEK_SET);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    Ran ran;
    int status = 0;
    auto deadline = begin + 60s;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    ran.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = slurp(out_path);
    ran.err = slurp(err_path);
    for (int fd : {out, err, in}) ::close(fd);
    for (const char* p : {out_path, err_path, in_path}) ::unlink(p);
    return ran;
}

const std::vector<std::string> attributes = {"service", "Varnex Safe Storage", "account", "Varnex"};

std::vector<std::string> secret_tool(std::vector<std::string> args) {
    args.insert(args.begin(), "secret-tool");
    args.insert(args.end(), attributes.begin(), attributes.end());
    return args;
}

std::string lookup() { return run(secret_tool({"lookup"})).out; }

int item_count() {
    std::istringstream found(run(secret_tool({"search", "--all"})).out);
    int count = 0;
    for (std::string line; std::getline(found, line);)
        if (line.rfind('[', 0) == 0) ++count;
    return count;
}

std::optional<std::string> answer(platform::Keychain& keychain) {
    return varnex::key::answer_with(keychain, platform::linux_backend::random_bytes, "key?");
}

// The tests on the session's keyring start and end without the item.
class SessionKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "run inside scripts/lib/with-session.sh (a session bus with an unlocked keyring)";
        clear();
        ASSERT_EQ(item_count(), 0);
    }
    void TearDown() override { clear(); }
    static void clear() { run(secret_tool({"clear"})); }

    std::unique_ptr<platform::Keychain> keychain =
        platform::linux_backend::make_secret_service_keychain();
};

TEST_F(SessionKeyring, KeyIsCreatedOnceAndKeptAcrossCallsAndProcesses) {
    auto first = answer(*keychain);
    ASSERT_TRUE(first.has_value());
    auto reply = Json::parse(*first);
    ASSERT_TRUE(reply.contains("key")) << *first;
    std::string key = reply["key"];
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(*first, R"({"key":")" + key + R"("})");

    EXPECT_EQ(lookup(), key);  // other tools find it by the two attributes
    EXPECT_EQ(answer(*keychain), first);
    auto other = run({KEY_ANSWER});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, *first + "\n");
    EXPECT_EQ(other.err, "");  // nothing logged, least of all the key
    EXPECT_EQ(item_count(), 1);
}

TEST_F(SessionKeyring, AnItemMadeByHandIsReturnedUnchanged) {
    const std::string by_hand = "made \"by\" hand\\ with ünïcode\tand a tab";
    auto stored = run(secret_tool({"store", "--label=x"}), by_hand);
    ASSERT_EQ(stored.status, 0) << stored.err;
    ASSERT_EQ(lookup(), by_hand);

    auto reply = answer(*keychain);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(Json::parse(*reply), (Json{{"key", by_hand}}));
    EXPECT_EQ(lookup(), by_hand);
    EXPECT_EQ(item_count(), 1);
}

TEST_F(SessionKeyring, ReadsAndStoresThroughTheKeychainInterface) {
    auto missing = keychain->read("Varnex Safe Storage", "Varnex");
    ASSERT_TRUE(missing.ok()) << missing.error().message;
    EXPECT_EQ(*missing, std::nullopt);

    ASSERT_TRUE(keychain->store("Varnex Safe Storage", "Varnex", "stored text").ok());
    auto found = keychain->read("Varnex Safe Storage", "Varnex");
    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_EQ(*found, "stored text");
    // Another account is another item.
    auto other = keychain->read("Varnex Safe Storage", "Someone else");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(*other, std::nullopt);
    auto listed = run(
        {"secret-tool", "search", "--all", "service", "Varnex Safe Storage", "account", "Varnex"});
    EXPECT_NE(listed.out.find("label = Varnex Safe Storage"), std::string::npos) << listed.out;
}

Json reply_of(const Ran& ran) {
    return Json::parse(ran.out.substr(0, ran.out.find('\n')), nullptr, false);
}

// What locked-keyring.sh prints after the reply line.
std::string after_reply(const Ran& ran) { return ran.out.substr(ran.out.find('\n') + 1); }

// ---- a locked keychain: the person is asked -----------------------------------------------------

// A locked login keyring in a session of its own, with a stand-in for the system prompter that
// gnome-keyring asks for the keyring's password.
struct Locked {
    const char* name;
    const char* prompter;  // answer, cancel, silent, none
    const char* keyring;   // empty, item
    std::string key;       // the reply's key; empty for an error reply
    std::string error;
    std::string after;  // items left and what the prompter was asked
};

TEST(LockedKeyring, ThePersonIsAskedAndTheAnswerAwaited) {
    const std::string dismissed =
        "the keychain is locked and was not unlocked: its unlock prompt was dismissed, or no "
        "prompt could be shown on this session";
    const Locked cases[] = {
        {"the password given: the item is read", "answer", "item", "made by hand", "",
         "items: 1\nprompter: begin password stop\n"},
        {"the password given: the key is made and kept", "answer", "empty", "new", "",
         "items: 1\nprompter: begin password stop\n"},
        {"the prompt cancelled", "cancel", "item", "", dismissed,
         "items: 1\nprompter: begin password stop\n"},
        {"no prompter on the session", "none", "item", "", dismissed, "items: 1\nprompter:\n"},
        {"no prompter, no item: nothing is made", "none", "empty", "", dismissed,
         "items: 0\nprompter:\n"},
        // Left up, not dismissed (gnome-keyring 42 aborts on that): a later answer still counts.
        {"nobody answers", "silent", "item", "",
         "the keychain is locked and its unlock prompt had no answer within 1500 ms",
         "items: 1\nprompter: begin password\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ran = run(
            {LOCKED_KEYRING_SH, c.prompter, c.keyring, KEY_ANSWER, "--prompt-within-ms", "1500"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        auto reply = reply_of(ran);
        ASSERT_TRUE(reply.is_object() && reply.size() == 1) << ran.out;
        if (!c.key.empty()) {
            ASSERT_TRUE(reply.contains("key")) << ran.out;
            if (c.key == "new")
                EXPECT_TRUE(
                    std::regex_match(std::string(reply["key"]), std::regex("[0-9a-f]{64}")));
            else
                EXPECT_EQ(reply["key"], c.key);
            // Nothing logged (the bus daemon may complain on its own about its limits).
            EXPECT_EQ(ran.err.find("[Secrets]"), std::string::npos) << ran.err;
            EXPECT_EQ(ran.err.find(std::string(reply["key"])), std::string::npos);
        } else {
            ASSERT_TRUE(reply.contains("error")) << ran.out;
            EXPECT_EQ(reply["error"], c.error);
            EXPECT_NE(ran.err.find("[error] [Secrets] " + c.error + "\n"), std::string::npos)
                << ran.err;
        }
        EXPECT_EQ(after_reply(ran), c.after);
        EXPECT_LT(ran.took, 30s);  // a dismissal is an answer at once; silence ends at 1.5 s
    }
}

// The same through the shell: the demo engine asks for its key while the shell waits for its page
// address, on the main thread, and says on its standard error what it got.
TEST(LockedKeyring, TheShellsEngineGetsItsKeyOnceThePersonAnswers) {
    const struct {
        const char* prompter;
        std::string engine_says;
    } cases[] = {
        {"answer", "[engine] storage key received (12 characters)"},  // "made by hand"
        {"none",
         "[engine] no storage key: the keychain is locked and was not unlocked: its unlock "
         "prompt was dismissed, or no prompt could be shown on this session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompter);
        auto ran = run(
            {LOCKED_KEYRING_SH, c.prompter, "item", SHELL_KEY_SH, VARNEX_SHELL, NODE, DEMO_ENGINE});
        ASSERT_EQ(ran.status, 0) << ran.err;
        std::istringstream lines(ran.out);
        std::string said, shell;
        std::getline(lines, said);
        std::getline(lines, shell);
        EXPECT_EQ(said, c.engine_says);
        EXPECT_EQ(shell, "shell: 0");  // the window opened either way, and closed on SIGTERM
        EXPECT_LT(ran.took, 30s);
    }
}

// ---- keychains that cannot answer --------------------------------------------------------------

struct Unreachable {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
};

TEST(UnreachableKeyring, EveryWayOfNotAnsweringIsAPromptErrorReply) {
    const std::string helper = KEY_ANSWER;
    const Unreachable cases[] = {
        {"no session bus at all",
         {helper},
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnex-bus"}, {"DISPLAY", ""}}},
        {"a bus without a Secret Service",
         {"dbus-run-session", "--config-file=" NO_SERVICES_CONF, "--", helper},
         {}},
        {"a Secret Service that never answers",
         {STALLED_SERVICE_SH, STALLED_SECRETS, helper, "--within-ms", "1500"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ran = run(c.argv, "", c.env);
        ASSERT_EQ(ran.status, 0) << ran.err;
        auto json = reply_of(ran);
        ASSERT_TRUE(json.is_object()) << ran.out;
        ASSERT_TRUE(json.contains("error")) << ran.out;
        EXPECT_EQ(json.size(), 1u);
        std::string text = json["error"];
        EXPECT_FALSE(text.empty());
        EXPECT_NE(ran.err.find("[error] [Secrets] " + text + "\n"), std::string::npos) << ran.err;
        EXPECT_EQ(after_reply(ran), "");
        // Bounded well within the 60 s watchdog; the stalled service is held to 1.5 s.
        EXPECT_LT(ran.took, 30s);
    }
}

}  // namespace
