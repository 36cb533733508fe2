// The update settings file: only exact flat members count, every problem gives the defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "src/settings/settings.hpp"
#include "tests/unit/log_capture.hpp"

namespace varnex::settings {
// The test library finds this by the namespace of its argument, so it has to stand beside Mode. A
// failed comparison then prints "never" or "notify" instead of a bare value.
void PrintTo(Mode mode, std::ostream* out) { *out << mode_name(mode); }
}  // namespace varnex::settings

namespace {

namespace fs = std::filesystem;
using varnex::settings::Mode;
using varnex::settings::update_settings;

// Gives each test its own temporary folder and the path of a settings file in it. The file does
// not exist until a test writes it.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and the real folder name is only known after the call.
        std::string pattern = (fs::temp_directory_path() / "varnex-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.json";
    }
    void TearDown() override {
        // With an error code these calls report problems instead of throwing, so a test that never
        // made the file, or already removed it, still cleans up quietly.
        std::error_code error;
        // One test takes all rights from the file; the owner's are added back before the folder is
        // removed.
        fs::permissions(file_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(dir_, error);
    }
    void write(const std::string& text) {
        // Binary mode keeps the bytes exactly as given, which the UTF-8 and NUL cases rely on, and
        // truncation drops the earlier text. The stream closes on return, so the reader finds the
        // whole file.
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << text;
    }

    fs::path dir_, file_;
};

struct Case {
    const char* name;
    // A std::string, because one case holds a NUL byte in the middle, where a plain character
    // pointer would end.
    std::string text;
    bool offline;
    Mode mode;
};

TEST_F(Settings, ReadsOnlyExactFlatMembers) {
    // Two kinds of failure differ here. A member with an unusable value falls back alone: mode 2
    // gives Install while "off" beside it still counts. A fault in the text as a whole drops both
    // members, even well-formed ones, as the trailing comma case shows.
    const Case cases[] = {
        {"empty", "", false, Mode::Install},
        {"white space only", " \n\t", false, Mode::Install},
        {"not JSON", "app.updates = never", false, Mode::Install},
        {"both set", R"({"app.updates": "notify", "app.onlineServices": "off"})", true,
         Mode::Notify},
        {"never", R"({"app.updates": "never"})", false, Mode::Never},
        {"install spelled out", R"({"app.updates": "install"})", false, Mode::Install},
        {"capital N", R"({"app.updates": "Notify"})", false, Mode::Install},
        {"padded", R"({"app.updates": " never"})", false, Mode::Install},
        {"OFF", R"({"app.onlineServices": "OFF"})", false, Mode::Install},
        {"false", R"({"app.onlineServices": false})", false, Mode::Install},
        {"mode as number", R"({"app.updates": 2, "app.onlineServices": "off"})", true,
         Mode::Install},
        {"mode as true", R"({"app.updates": true})", false, Mode::Install},
        {"mode as null", R"({"app.updates": null})", false, Mode::Install},
        {"mode as object", R"({"app.updates": {"mode": "never"}})", false, Mode::Install},
        {"mode as list", R"({"app.updates": ["never"]})", false, Mode::Install},
        {"nested form", R"({"app": {"updates": "never", "onlineServices": "off"}})", false,
         Mode::Install},
        {"other members ignored", R"({"theme": "dark", "app.updates": "never", "n": [1, {}]})",
         false, Mode::Never},
        {"top level list", R"([{"app.updates": "never"}])", false, Mode::Install},
        {"top level string", R"("never")", false, Mode::Install},
        {"line and block comments",
         "// the user's choices\n{ /* mode */ \"app.updates\": \"never\", // why\n"
         "  \"app.onlineServices\": /* no */ \"off\" }\n",
         true, Mode::Never},
        {"comment after the value", "{\"app.updates\": \"never\"} // done", false, Mode::Never},
        {"block comment after the value", "{\"app.updates\": \"never\"}\n/* done */\n", false,
         Mode::Never},
        {"syntax error, members well formed",
         R"({"app.updates": "never", "app.onlineServices": "off",})", false, Mode::Install},
        {"missing brace", R"({"app.updates": "never")", false, Mode::Install},
        {"trailing garbage", R"({"app.updates": "never"} x)", false, Mode::Install},
        {"second value", R"({"app.updates": "never"} {})", false, Mode::Install},
        {"unterminated comment after the value", "{\"app.updates\": \"never\"} /* done", false,
         Mode::Install},
        {"valid non-ASCII elsewhere",
         "{\"name\": \"Zo\xc3\xab \xf0\x9f\x98\x80\", \"app.updates\": \"never\"}", false,
         Mode::Never},
        {"invalid UTF-8 in a string", "{\"name\": \"\xff\", \"app.updates\": \"never\"}", false,
         Mode::Install},
        // The JSON reader skips comments unread: only the text check catches these.
        {"invalid UTF-8 in a comment", "// \xff\n{\"app.updates\": \"never\"}", false,
         Mode::Install},
        {"overlong form in a comment", "/* \xc0\xaf */ {\"app.updates\": \"never\"}", false,
         Mode::Install},
        {"surrogate in a comment", "// \xed\xa0\x80\n{\"app.updates\": \"never\"}", false,
         Mode::Install},
        {"cut-off sequence at the end", "{\"app.updates\": \"never\"} // \xe2\x82", false,
         Mode::Install},
        // The JSON reader would stop at a NUL byte and take the rest for the end of the text.
        {"garbage after a NUL byte",
         std::string(R"({"app.updates": "never"})") + std::string(1, '\0') + "garbage", false,
         Mode::Install},
    };
    for (const auto& c : cases) {
        write(c.text);
        auto read = update_settings(file_);
        EXPECT_EQ(read.offline, c.offline) << c.name;
        EXPECT_EQ(read.mode, c.mode) << c.name;
    }
}

// Whatever lies where the file should be: the reader never blocks, never reads more than the
// cap, follows a link to a good file, and says why it fell back to the defaults.
TEST_F(Settings, FileKinds) {
    // Both values differ from the defaults, so the result tells at once whether the file was used:
    // offline with Never, or online with Install.
    const std::string never = R"({"app.updates": "never", "app.onlineServices": "off"})";
    // 1,048,576 bytes, which has to equal the reader's own limit. The padding cases below land
    // exactly on it and one byte above it, and spaces after the value keep the text valid.
    const std::size_t cap = 1 << 20;
    struct Kind {
        const char* name;
        // Puts the thing to be tested at file_. It runs after the folder has been emptied, and
        // "missing" does nothing at all.
        std::function<void()> make;
        bool read;          // the file's values are used
        const char* fault;  // the log line holds this; empty: nothing is logged
    };
    const Kind kinds[] = {
        {"missing", [] {}, false, ""},
        {"regular", [&] { write(never); }, true, ""},
        {"link to a regular file",
         [&] {
             // The unnamed stream is destroyed at the end of this statement, so the target is
             // fully written before the link to it is made.
             std::ofstream(dir_ / "kept.json") << never;
             fs::create_symlink(dir_ / "kept.json", file_);
         },
         true, ""},
        {"dangling link", [&] { fs::create_symlink(dir_ / "gone.json", file_); }, false, ""},
        {"folder", [&] { fs::create_directory(file_); }, false, "not a regular file"},
        // No writer: a blocking open would hang here for ever.
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, false, "not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file_); }, false,
         "not a regular file"},
        {"exactly the cap", [&] { write(never + std::string(cap - never.size(), ' ')); }, true, ""},
        {"one byte over the cap", [&] { write(never + std::string(cap - never.size() + 1, ' ')); },
         false, "larger than"},
        {"200 MB", [&] { fs::resize_file((write(never), file_), 200'000'000); }, false,
         "larger than"},
        {"invalid UTF-8", [&] { write("// \xff\n" + never); }, false, "not UTF-8 text"},
        {"syntax error", [&] { write(never + ","); }, false, "not JSON with comments"},
        {"NUL byte", [&] { write(never + std::string(1, '\0')); }, false, "holds a NUL byte"},
        // Far deeper than any recursive reader's stack would take.
        {"deeply nested member",
         [&] {
             // 800,000 brackets stay below the size cap, so it is the depth that is tested here.
             // The two settings come after the nested member, so the reader has to get past it to
             // find them.
             write(R"({"deep": )" + std::string(400'000, '[') + std::string(400'000, ']') +
                   R"(, "app.updates": "never", "app.onlineServices": "off"})");
         },
         true, ""},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The folder is rebuilt for each kind. Left-overs would make mkfifo or create_symlink
        // fail, and a write through an old link would land in its target instead of a new file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        kind.make();
        // Starts after the file is made and just before the read, so only lines logged by the
        // reader can be captured.
        log_capture::LogCapture log;
        auto read = update_settings(file_);
        EXPECT_EQ(read.offline, kind.read);
        EXPECT_EQ(read.mode, kind.read ? Mode::Never : Mode::Install);
        EXPECT_TRUE(log.lines().empty()) << "the reader logs; its callers say a fault once";
        // An empty expectation means the fault itself has to be empty. That covers good files and
        // also the missing file and the dangling link: having no settings file is normal and not
        // worth a message.
        if (!*kind.fault) {
            EXPECT_EQ(read.fault, "");
            continue;
        }
        // The message has to start with the path, so that it names the file at fault; the reason
        // may stand anywhere after it.
        EXPECT_EQ(read.fault.rfind(file_.string(), 0), 0u) << read.fault;
        EXPECT_NE(read.fault.find(kind.fault), std::string::npos) << read.fault;
    }
}

TEST_F(Settings, UnreadableFileGivesDefaults) {
    write(R"({"app.updates": "never", "app.onlineServices": "off"})");
    // mkdtemp makes the folder for its owner only. Other users need to pass through it, or the
    // child would be stopped by the folder and the file's own mode would go untested.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
    // Root reads a mode-000 file anyway, so the read runs as an ordinary user in a child.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, because a process that has given up root may no longer
        // change it. Exit code 2 keeps a failed switch apart from 0 for the defaults and 1 for a
        // wrong read.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        // The result goes back as an exit code, because a failed expectation in the child would
        // not reach the parent. _exit also skips the exit handlers and buffered output copied from
        // the parent.
        auto read = update_settings(file_);
        ::_exit(!read.offline && read.mode == Mode::Install ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so the checks below would mean nothing for it.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable file's values were used";
}

// Two reads of the same path in one process give different modes, so the reader must not keep an
// earlier result; a user's edit counts without a restart.
TEST_F(Settings, AnEditShowsAtTheNextRead) {
    write(R"({"app.updates": "notify"})");
    EXPECT_EQ(update_settings(file_).mode, Mode::Notify);
    write(R"({"app.updates": "never"})");
    EXPECT_EQ(update_settings(file_).mode, Mode::Never);
}

TEST(SettingsModeName, NamesAsThePageSeesThem) {
    // Compares the characters, not the pointers. The names are the same words the settings file
    // accepts for app.updates.
    EXPECT_STREQ(varnex::settings::mode_name(Mode::Install), "install");
    EXPECT_STREQ(varnex::settings::mode_name(Mode::Notify), "notify");
    EXPECT_STREQ(varnex::settings::mode_name(Mode::Never), "never");
}

}  // namespace
