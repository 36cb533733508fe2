// The application log: line layout, rotation over runs, and descriptor 2 handed to children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "src/log/log.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using platform::log_line::format_line;

using log_capture::stamp;
using log_capture::starts_like;

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogLine, Layout) {
    struct Case {
        std::tm time;
        long nanoseconds;
        const char* level;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {at(2025, 1, 5, 9, 3, 7), 45'000'000, "info", "[Updates] nothing newer",
         "2025-01-05 09:03:07.045 [info] [Updates] nothing newer\n"},
        {at(2025, 1, 5, 9, 3, 7), 45'999'999, "info", "x", "2025-01-05 09:03:07.045 [info] x\n"},
        {at(2024, 12, 31, 23, 59, 59), 999'999'999, "error", "[Secrets] no",
         "2024-12-31 23:59:59.999 [error] [Secrets] no\n"},
        {at(10000, 2, 3, 0, 0, 0), 0, "info", "far", "10000-02-03 00:00:00.000 [info] far\n"},
        {at(812, 7, 8, 1, 2, 3), 1'000'000, "info", "old", "0812-07-08 01:02:03.001 [info] old\n"},
        {at(1970, 1, 1, 0, 0, 0), 0, "info", "two\nlines",
         "1970-01-01 00:00:00.000 [info] two\nlines\n"},
        {at(2025, 6, 1, 12, 0, 0), 0, "info", "", "2025-06-01 12:00:00.000 [info] \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_line(c.level, c.text, c.time, c.nanoseconds), c.expected);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// One run of the shell: log::start redirects descriptor 2, so it happens in a child process.
// The child logs a line, then lets a grandchild (as the engine would) write to its inherited
// standard error. Returns the child's exit status: 0 started, 1 start failed.
int run_once(const fs::path& folder, const std::string& name) {
    pid_t pid = ::fork();
    if (pid == 0) {
        auto started = varnex::log::start(folder);
        if (!started) _exit(1);
        if (*started != folder / "app.log") _exit(2);
        if (::fcntl(STDERR_FILENO, F_GETFD) & FD_CLOEXEC) _exit(3);
        platform::log_line::line("info", name + " shell");
        std::string script = "echo " + name + " engine >&2";
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LogFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnex-log.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
    }
    void TearDown() override { fs::remove_all(home); }
    // A log folder as deep as the real one: start makes every folder on the way.
    fs::path logs() const { return home / "state" / "app.varnex.desktop" / "logs"; }
    fs::path home;
};

TEST_F(LogFolderFixture, KeepsThisRunAndTheOneBefore) {
    auto folder = logs();
    auto is_first_run = [](const std::string& text) {
        return starts_like(text, stamp) &&
               text.substr(stamp.size()) == "[info] run1 shell\nrun1 engine\n";
    };

    ASSERT_EQ(run_once(folder, "run1"), 0);
    EXPECT_TRUE(is_first_run(slurp(folder / "app.log"))) << slurp(folder / "app.log");
    EXPECT_FALSE(fs::exists(folder / "app.old.log"));

    ASSERT_EQ(run_once(folder, "run2"), 0);
    EXPECT_TRUE(is_first_run(slurp(folder / "app.old.log")));
    EXPECT_NE(slurp(folder / "app.log").find("run2 shell\nrun2 engine\n"), std::string::npos);
    EXPECT_EQ(slurp(folder / "app.log").find("run1"), std::string::npos);

    ASSERT_EQ(run_once(folder, "run3"), 0);
    EXPECT_NE(slurp(folder / "app.old.log").find("run2 engine"), std::string::npos);
    EXPECT_NE(slurp(folder / "app.log").find("run3 engine"), std::string::npos);
    EXPECT_EQ(slurp(folder / "app.log").find("run2"), std::string::npos);
    EXPECT_EQ(slurp(folder / "app.old.log").find("run1"), std::string::npos);
}

TEST_F(LogFolderFixture, StartFailsWhenTheFolderCannotBeMade) {
    std::ofstream(home / "state") << "a file where a folder should be";
    auto folder = logs();
    int saved = ::dup(STDERR_FILENO);
    auto started = varnex::log::start(folder);
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().message.find("(os error "), std::string::npos);
    // Standard error is untouched: still the descriptor it was.
    struct stat before {
    }, after{};
    ::fstat(saved, &before);
    ::fstat(STDERR_FILENO, &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    ::close(saved);
}

TEST_F(LogFolderFixture, StartFailsWhenAppLogCannotBeCreated) {
    auto folder = logs();
    // Folders named app.log and app.old.log (not empty): the rotation fails, then so does open().
    fs::create_directories(folder / "app.log");
    fs::create_directories(folder / "app.old.log" / "blocker");
    int saved = ::dup(STDERR_FILENO);
    auto started = varnex::log::start(folder);
    ASSERT_FALSE(started.ok());
    struct stat before {
    }, after{};
    ::fstat(saved, &before);
    ::fstat(STDERR_FILENO, &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    ::close(saved);
}

// Whatever lies at app.log or app.old.log (a link to someone else's file, a FIFO, a folder), the
// rotation never writes through it: the run's lines land in a fresh regular app.log, or the run
// has no log at all.
TEST_F(LogFolderFixture, RotationNeverWritesThroughWhatIsAtTheNames) {
    auto victim = home / "victim.txt";
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> make;
        bool started;
    };
    auto link_to_victim = [&](const fs::path& at) { fs::create_symlink(victim, at); };
    const Case cases[] = {
        {"app.log a link to a victim", [&](auto& f) { link_to_victim(f / "app.log"); }, true},
        {"app.log a link, app.old.log a folder",
         [&](auto& f) {
             fs::create_directories(f / "app.old.log" / "blocker");
             link_to_victim(f / "app.log");
         },
         true},
        {"app.log a dangling link",
         [&](auto& f) {
             fs::remove(victim);
             link_to_victim(f / "app.log");
         },
         true},
        {"app.old.log a link to a victim",
         [&](auto& f) {
             std::ofstream(f / "app.log") << "the run before\n";
             link_to_victim(f / "app.old.log");
         },
         true},
        // No writer: opening it for writing would wait for ever.
        {"app.log a FIFO", [&](auto& f) { ASSERT_EQ(::mkfifo((f / "app.log").c_str(), 0600), 0); },
         true},
        {"app.log a FIFO, app.old.log a folder",
         [&](auto& f) {
             fs::create_directories(f / "app.old.log" / "blocker");
             ASSERT_EQ(::mkfifo((f / "app.log").c_str(), 0600), 0);
         },
         true},
        {"app.log a folder, no app.old.log",
         [&](auto& f) { fs::create_directories(f / "app.log" / "inside"); }, true},
        {"app.log and app.old.log folders",
         [&](auto& f) {
             fs::create_directories(f / "app.log" / "inside");
             fs::create_directories(f / "app.old.log" / "inside");
         },
         false},
        {"app.old.log a folder, app.log the run before",
         [&](auto& f) {
             fs::create_directories(f / "app.old.log" / "blocker");
             std::ofstream(f / "app.log") << "the run before\n";
         },
         true},
    };
    auto folder = logs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(victim) << "precious";
        c.make(folder);
        ASSERT_EQ(run_once(folder, "run") == 0, c.started);
        if (fs::exists(victim))
            EXPECT_EQ(slurp(victim), "precious");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
        for (auto& entry : fs::directory_iterator(folder)) {
            auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "app.log" || name == "app.old.log") << "left behind: " << name;
        }
        if (!c.started) {
            EXPECT_TRUE(fs::is_directory(folder / "app.log" / "inside"));
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "app.log")));
        auto text = slurp(folder / "app.log");
        EXPECT_TRUE(starts_like(text, stamp) &&
                    text.substr(stamp.size()) == "[info] run shell\nrun engine\n")
            << text;
    }
}

// A shell started with descriptor 2 closed: the log still becomes descriptor 2, inheritable.
TEST_F(LogFolderFixture, StartsWhenStandardErrorWasClosed) {
    auto folder = logs();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(STDERR_FILENO);
        auto started = varnex::log::start(folder);
        if (!started) _exit(1);
        if (::fcntl(STDERR_FILENO, F_GETFD) != 0) _exit(2);
        platform::log_line::line("info", "closed shell");
        execl("/bin/sh", "sh", "-c", "echo closed engine >&2", static_cast<char*>(nullptr));
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(slurp(folder / "app.log").find("[info] closed shell\nclosed engine\n"),
              std::string::npos)
        << slurp(folder / "app.log");
}

// One start of the shell with its log started before the application is built: the engine
// (a grandchild) writes into it at once, then the start is kept or given up. Afterwards the
// child writes "after" to descriptor 2, which was `terminal` when it started.
int start_pending(const fs::path& folder, const std::string& name, bool kept,
                  const fs::path& terminal) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, STDERR_FILENO);
        ::close(out);
        auto pending = varnex::log::Pending::start(folder);
        if (!pending) _exit(1);
        if (pending->path() != folder / "app.log") _exit(2);
        platform::log_line::line("info", name + " shell");
        std::string script = "echo " + name + " engine >&2";
        if (std::system(script.c_str()) != 0) _exit(3);
        if (kept) {
            if (!pending->keep()) _exit(4);
        } else {
            pending->give_up();
        }
        if (::write(STDERR_FILENO, "after\n", 6) != 6) _exit(5);
        _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Failed starts never cost the last good run its log: their lines join app.log, app.old.log
// stays, and standard error is the terminal again. Only a start that is kept rotates.
TEST_F(LogFolderFixture, FailedStartsKeepTheLastGoodRun) {
    auto folder = logs();
    auto terminal = home / "terminal";
    ASSERT_EQ(run_once(folder, "good"), 0);
    ASSERT_EQ(run_once(folder, "last"), 0);
    const auto good = slurp(folder / "app.old.log");
    const auto last = slurp(folder / "app.log");

    ASSERT_EQ(start_pending(folder, "fail1", false, terminal), 0);
    ASSERT_EQ(start_pending(folder, "fail2", false, terminal), 0);
    EXPECT_EQ(slurp(folder / "app.old.log"), good);
    auto log = slurp(folder / "app.log");
    ASSERT_EQ(log.rfind(last, 0), 0u) << log;
    auto attempts = log.substr(last.size());
    EXPECT_NE(attempts.find("[info] fail1 shell\nfail1 engine\n"), std::string::npos) << log;
    EXPECT_LT(attempts.find("fail1 engine"), attempts.find("fail2 shell"));
    EXPECT_NE(attempts.find("fail2 engine\n"), std::string::npos) << log;
    EXPECT_EQ(slurp(terminal), "after\nafter\n");
    for (auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path().filename() == "app.log" ||
                    entry.path().filename() == "app.old.log")
            << "left behind: " << entry.path();

    ASSERT_EQ(start_pending(folder, "kept", true, terminal), 0);
    EXPECT_EQ(slurp(folder / "app.old.log"), log);
    auto kept = slurp(folder / "app.log");
    EXPECT_TRUE(starts_like(kept, stamp) &&
                kept.substr(stamp.size()) == "[info] kept shell\nkept engine\nafter\n")
        << kept;
}

// A first start that fails leaves its lines as app.log; one whose app.log is a link never
// writes through it.
TEST_F(LogFolderFixture, AFailedStartWritesOnlyIntoARegularAppLog) {
    auto folder = logs();
    auto terminal = home / "terminal";
    ASSERT_EQ(start_pending(folder, "first", false, terminal), 0);
    EXPECT_NE(slurp(folder / "app.log").find("[info] first shell\nfirst engine\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "app.old.log"));

    auto victim = home / "victim.txt";
    std::ofstream(victim) << "precious";
    fs::remove(folder / "app.log");
    fs::create_symlink(victim, folder / "app.log");
    ASSERT_EQ(start_pending(folder, "linked", false, terminal), 0);
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(folder / "app.log"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A start killed before it was kept or given back leaves its file; the next start removes it,
// and never the file of a start that is still running.
TEST_F(LogFolderFixture, TheNextStartRemovesTheFilesOfKilledStarts) {
    auto folder = logs();
    fs::create_directories(folder);
    pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const auto dead = "app.log." + std::to_string(gone) + "-0.new";
    const auto alive = "app.log." + std::to_string(::getppid()) + "-0.new";
    for (const auto& name : {dead, alive}) std::ofstream(folder / name) << "a start's lines\n";
    ASSERT_EQ(start_pending(folder, "next", false, home / "terminal"), 0);
    EXPECT_FALSE(fs::exists(folder / dead));
    EXPECT_TRUE(fs::exists(folder / alive));
}

TEST_F(LogFolderFixture, TheFolderMayBeALink) {
    auto elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(logs().parent_path());
    fs::create_directory_symlink(elsewhere, logs());
    ASSERT_EQ(run_once(logs(), "run"), 0);
    EXPECT_NE(slurp(elsewhere / "app.log").find("run engine"), std::string::npos);
}

// A word of letters only, so that every line is a kind of its own and none is counted away.
std::string letters(int number) {
    std::string word;
    do {
        word += static_cast<char>('a' + number % 26);
        number /= 26;
    } while (number > 0);
    return word;
}

TEST(LogLine, WholeLinesFromManyThreads) {
    // Point descriptor 2 at a pipe-free temporary file for the duration of the test.
    char path[] = "/tmp/varnex-log-lines.XXXXXX";
    int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    const std::string long_text(5000, 'x');
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    platform::log_line::line("info", long_text + " " + letters(t * 50 + i));
            });
        for (auto& t : threads) t.join();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::istringstream lines(slurp(path));
    std::string one;
    int count = 0;
    while (std::getline(lines, one)) {
        ++count;
        EXPECT_TRUE(starts_like(one, stamp));
        EXPECT_EQ(one.substr(stamp.size()).rfind("[info] " + long_text + " ", 0), 0u);
    }
    EXPECT_EQ(count, 200);
    ::unlink(path);
}

}  // namespace
