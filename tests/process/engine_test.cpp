// The engine host against real engine processes: launch, readiness, the reader thread, the
// writer and the stop. Engines are small sh scripts; each reports what it received into files
// in its scratch folder ($SCRATCH), and the tests wait on those files or on the reader's end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/process/engine_fixture.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

using namespace enginetest;
using namespace std::chrono_literals;
using varnex::engine::PreparedCommand;
using varnex::engine::start_engine;
using varnex::engine::stop_engine_reporting;
using varnex::engine::Stopped;

const std::string not_ready = "Its engine stopped before it was ready.";
constexpr const char* page = "http://127.0.0.1:8123/";

bool process_gone(const fs::path& pid_file) {
    pid_t pid = pid_in(pid_file);
    return pid > 0 && !alive(pid);
}

// Whether the start ended within a watchdog's generous limit. If not, the engine (by the pid it
// wrote) and its group are killed so that the start returns and the test can fail, not hang.
template <class T>
bool ends_in_time(std::future<T>& start, const fs::path& pid_file) {
    if (start.wait_for(30s) == std::future_status::ready) return true;
    if (pid_t pid = pid_in(pid_file); pid > 0) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    start.wait();
    return false;
}

// ---- readiness ---------------------------------------------------------------------------------

TEST(Readiness, FirstLineOutcomes) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> page;  // nothing: the start fails with not_ready
    };
    const std::string mib_of_x = "head -c 1048576 /dev/zero | tr '\\0' x; echo";
    const Case cases[] = {
        {"loopback address", "echo http://127.0.0.1:8123/", "http://127.0.0.1:8123/"},
        {"spaces and carriage return around it", "printf '  http://127.0.0.1:8123/app \\r\\n'",
         "http://127.0.0.1:8123/app"},
        {"Unicode spaces around it",
         "printf '\\342\\200\\203http://127.0.0.1:8123/\\343\\200\\200\\n'",
         "http://127.0.0.1:8123/"},
        {"word and colon is a scheme", "echo foo:bar", "foo:bar"},
        {"last line without newline", "printf http://127.0.0.1:8123/", "http://127.0.0.1:8123/"},
        {"plain words", "echo hello world", std::nullopt},
        {"silent exit", "exit 0", std::nullopt},
        {"empty line", "echo", std::nullopt},
        {"invalid UTF-8 counts as empty", "printf 'http://127.0.0.1:8123/\\377\\n'", std::nullopt},
        {"a request, then exit", "echo 'key?'; exit 0", std::nullopt},
        {"a line beyond any address", mib_of_x, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // The engine records its pid and then waits for end of input, so a failed start must
        // have stopped and reaped it.
        auto command = scratch.engine(
            "engine", "echo $$ > \"$SCRATCH/pid\"\n" + c.body + "\nexec cat >/dev/null");
        Heard heard;
        auto started = start_engine(command, heard.answerer());
        if (c.page) {
            ASSERT_TRUE(started.ok()) << started.error().message;
            EXPECT_EQ(started->page.href(), *c.page);
            EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
        } else {
            ASSERT_FALSE(started.ok());
            EXPECT_EQ(started.error().message, not_ready);
            EXPECT_TRUE(process_gone(scratch.file("pid")));
        }
    }
}

TEST(Readiness, AnswersKeyRequestsInOrderBeforeTheAddress) {
    Scratch scratch;
    auto command = scratch.engine("engine", R"(
        echo 'key?'; read first
        printf ' key? \r\n'; read second
        printf '%s\n%s\n' "$first" "$second" > "$SCRATCH/got"
        echo http://127.0.0.1:8123/
        exec cat >/dev/null)");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    // The readiness wait trims: both requests were answered, in order, before the address.
    EXPECT_EQ(slurp(scratch.file("got")), "{\"key\":\"1\"}\n{\"key\":\"2\"}\n");
    EXPECT_EQ(heard.lines(), (std::vector<std::string>{"key?", "key?"}));
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

TEST(Readiness, LaunchFailuresCarryTheSystemError) {
    Scratch scratch;
    fs::create_directory(scratch.file("a-folder"));
    std::ofstream(scratch.file("not-executable")) << "#!/bin/sh\necho http://x/\n";
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/varnex-engine", "No such file or directory (os error 2)"},
        {"varnex-no-such-engine-on-the-path", "No such file or directory (os error 2)"},
        {scratch.file("a-folder").string(), "Permission denied (os error 13)"},
        {scratch.file("not-executable").string(), "Permission denied (os error 13)"},
    };
    for (const auto& [program, error] : cases) {
        Heard heard;
        auto started = start_engine(PreparedCommand{program, {"app"}, {}}, heard.answerer());
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "Its engine could not be started: " + error);
        // The log names the program the user has to fix.
        EXPECT_EQ(started.error().details,
                  "engine " + program + ": Its engine could not be started: " + error);
        EXPECT_TRUE(heard.lines().empty());
    }
}

TEST(Readiness, TheEngineGetsItsArgumentsEnvironmentAndNothingElse) {
    Scratch scratch;
    // The environment as the shell started: what changes afterwards (the desktop backend's own
    // renderer choice, say) does not reach the engine.
    ::setenv("VARNEX_TEST_INHERITED", "from the shell", 1);
    auto at_start = varnex::engine::environment_snapshot();
    ::unsetenv("VARNEX_TEST_INHERITED");
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    int leak = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
    ASSERT_GE(leak, 3);
    // A bare program name is looked up on PATH.
    PreparedCommand command{"sh",
                            {"-c", R"(
        printf '%s\n' "$@" > "$SCRATCH/args"
        printf '%s|%s|%s|%s|%s\n' "$VARNEX_SHELL_KEY" "$EXTRA" "$VARNEX_TEST_INHERITED" "$SCRATCH" \
          "${WEBKIT_DISABLE_DMABUF_RENDERER-unset}" > "$SCRATCH/env"
        if [ -e /proc/$$/fd/$LEAK ]; then echo leaked; else echo closed; fi > "$SCRATCH/fd"
        grep SigIgn /proc/$$/status > "$SCRATCH/signals"
        echo http://127.0.0.1:8123/
        exec cat >/dev/null)",
                             "engine", "app", "two words", ""},
                            {{"SCRATCH", scratch.dir().string()},
                             {"VARNEX_SHELL_KEY", "1"},
                             {"EXTRA", "first"},
                             {"EXTRA", "last wins"},
                             {"LEAK", std::to_string(leak)}},
                            at_start};
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ::close(leak);
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    ASSERT_TRUE(started.ok()) << started.error().message;
    EXPECT_EQ(slurp(scratch.file("args")), "app\ntwo words\n\n");
    EXPECT_EQ(slurp(scratch.file("env")),
              "1|last wins|from the shell|" + scratch.dir().string() + "|unset\n");
    // It leads its own process group, apart from the shell's.
    EXPECT_EQ(::getpgid(started->running.child), started->running.child);
    EXPECT_EQ(slurp(scratch.file("fd")), "closed\n");
    // The shell ignores SIGPIPE; the engine starts with it at its default.
    auto ignored = std::stoull(slurp(scratch.file("signals")).substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

TEST(Readiness, TheEngineNeverGetsTheStartNotificationNorAPackagedRunsInspector) {
    // Consumed at this launch (start-up notification) or opening the page to anyone on the
    // machine (remote inspector): the only variables of the shell's start the engine loses.
    const std::vector<std::string> at_start = {
        "PATH=" + std::string(std::getenv("PATH")),
        "DESKTOP_STARTUP_ID=launcher_TIME1",
        "XDG_ACTIVATION_TOKEN=token",
        "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9222",
        "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9333",
        "KEPT=yes",
    };
    const std::pair<bool, std::string> cases[] = {
        {false, "unset|unset|127.0.0.1:9222|127.0.0.1:9333|yes\n"},
        {true, "unset|unset|unset|unset|yes\n"},
    };
    for (const auto& [packaged, expected] : cases) {
        SCOPED_TRACE(packaged ? "packaged" : "development");
        Scratch scratch;
        auto command = scratch.engine("engine", R"(
        printf '%s|%s|%s|%s|%s\n' "${DESKTOP_STARTUP_ID-unset}" "${XDG_ACTIVATION_TOKEN-unset}" \
          "${WEBKIT_INSPECTOR_SERVER-unset}" "${WEBKIT_INSPECTOR_HTTP_SERVER-unset}" "$KEPT" \
          > "$SCRATCH/env"
        echo http://127.0.0.1:8123/
        exec cat >/dev/null)");
        command.inherited = at_start;
        command.packaged = packaged;
        Heard heard;
        auto started = start_engine(command, heard.answerer());
        ASSERT_TRUE(started.ok()) << started.error().message;
        EXPECT_EQ(slurp(scratch.file("env")), expected);
        EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    }
}

TEST(Readiness, TheBoundEndsWaitsThatNothingElseEnds) {
    // Each engine keeps its standard output open and never prints an address or breaks the
    // contract: only the bound ends the wait, and the failure says so.
    const std::pair<const char*, std::string> cases[] = {
        // Not exec: the engine's own standard output stays open while cat reads its input.
        {"silent", "cat >/dev/null"},
        {"asks for the key forever", "while :; do echo 'key?'; read reply || exit 0; done"},
        {"a line that never ends", "while :; do printf x; sleep 0.01; done"},
        {"an address without its line feed", "printf http://127.0.0.1:8123/; cat >/dev/null"},
    };
    constexpr auto bound = 300ms;
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        Scratch scratch;
        auto command = scratch.engine("engine", "echo $$ > \"$SCRATCH/pid\"\n" + body);
        Heard heard;
        auto begin = std::chrono::steady_clock::now();
        auto started = std::async(std::launch::async, [&] {
            return start_engine(command, heard.answerer(), {.ready_within = bound});
        });
        ASSERT_TRUE(ends_in_time(started, scratch.file("pid"))) << "the bound was not kept";
        auto result = started.get();
        ASSERT_FALSE(result.ok());
        EXPECT_GE(std::chrono::steady_clock::now() - begin, bound);
        EXPECT_EQ(result.error().message, not_ready);
        EXPECT_NE(result.error().details.find("it printed no address within 0.3 s"),
                  std::string::npos)
            << result.error().details;
        EXPECT_TRUE(process_gone(scratch.file("pid")));
    }
}

TEST(Readiness, FailureDetailsNameTheEngineWhatItPrintedAndHowItEnded) {
    struct Case {
        const char* name;
        std::string body;
        std::string details;  // after "engine <path>: "
    };
    const std::string x300(300, 'x');
    const Case cases[] = {
        {"plain words, then exit at end of input", "echo 'hello \"world\"'; exec cat >/dev/null",
         "it printed \"hello \\\"world\\\"\", which is neither an address nor \"key?\"; "
         "it exited with status 0"},
        {"a long line is cut", "echo " + x300 + "; exec cat >/dev/null",
         "it printed \"" + std::string(200, 'x') +
             "\"..., which is neither an address nor "
             "\"key?\"; it exited with status 0"},
        {"an empty line", "echo; exit 4",
         "it printed an empty line where its address was "
         "expected; it exited with status 4"},
        {"undecodable bytes", "printf 'abc\\377\\r\\n'; exit 0",
         "it printed a line that is not valid UTF-8 where its address was expected: "
         "\"abc\\xff\\r\"; it exited with status 0"},
        {"ended by a signal", "kill -USR1 $$",
         "its standard output ended before it printed its address; it was ended by signal 10 "
         "(SIGUSR1)"},
        {"deaf to the end of its input", "echo words; exec sleep 100",
         "it printed \"words\", which is neither an address nor \"key?\"; it kept running "
         "after its input was closed and was killed 2 s later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        auto command = scratch.engine("engine", c.body);
        Heard heard;
        auto started = start_engine(command, heard.answerer());
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, not_ready);
        EXPECT_EQ(started.error().details, "engine " + command.program + ": " + c.details);
    }
}

TEST(Readiness, ScriptEnginesAreNamedWithTheirScriptButNotTheShellsArguments) {
    Scratch scratch;
    auto script = scratch.engine("script", "echo nonsense; exec cat >/dev/null");
    PreparedCommand command{"sh", {script.program, "app", "--secret-flag"}, {}};
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().details.rfind("engine sh " + script.program + ": it printed", 0), 0u)
        << started.error().details;
    EXPECT_EQ(started.error().details.find("secret"), std::string::npos);
}

TEST(Readiness, ASilentEngineIsToldOnceToFlushItsOutput) {
    struct Case {
        const char* name;
        std::string body;
        int told;
    };
    const Case cases[] = {
        // Two silences longer than the alarm, one request between them: still one line.
        {"slow twice", "sleep 0.5; echo 'key?'; read reply; sleep 0.5; echo http://127.0.0.1:8123/",
         1},
        {"prompt", "echo http://127.0.0.1:8123/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        auto command = scratch.engine("engine", c.body + "\nexec cat >/dev/null");
        Heard heard;
        std::string log;
        {
            log_capture::LogCapture capture;
            auto started = start_engine(command, heard.answerer(), {.quiet_after = 200ms});
            ASSERT_TRUE(started.ok()) << started.error().details;
            EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
            log = capture.raw();
        }
        const std::string told =
            "[info] [Window] still waiting for the engine's address after 0.2 s: the engine must "
            "print it as one line on its standard output and flush that output\n";
        int count = 0;
        for (auto at = log.find(told); at != std::string::npos; at = log.find(told, at + 1))
            ++count;
        EXPECT_EQ(count, c.told) << log;
    }
}

TEST(Readiness, BoundedWaitHoldsWhileTheEngineDoesNotReadItsReplies) {
    // Requests without end and no reading: the replies fill the pipe. The wait must still end.
    Scratch scratch;
    auto command =
        scratch.engine("engine", "echo $$ > \"$SCRATCH/pid\"; while :; do echo 'key?'; done");
    Heard heard;
    auto started = std::async(std::launch::async, [&] {
        return start_engine(command, heard.answerer(), {.ready_within = 500ms});
    });
    ASSERT_TRUE(ends_in_time(started, scratch.file("pid")));
    auto result = started.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, not_ready);
    EXPECT_GT(heard.replies(), 100);
}

// The keychain may keep a "key?" waiting on the person at the screen for longer than the whole
// bound. That time is not the engine's: an engine that prints its address soon after its reply
// is ready, and is not told to flush its output either.
TEST(Readiness, TheBoundAndTheAlarmStandStillWhileAKeyIsAnswered) {
    Scratch scratch;
    auto command =
        scratch.engine("engine",
                       "echo 'key?'; read reply; sleep 0.2; echo http://127.0.0.1:8123/\n"
                       "exec cat >/dev/null");
    auto slow_answer = [](std::string_view line) -> std::optional<std::string> {
        if (line != "key?") return std::nullopt;
        std::this_thread::sleep_for(1200ms);
        return R"({"key":"k"})";
    };
    std::string log;
    {
        log_capture::LogCapture capture;
        auto started =
            start_engine(command, slow_answer, {.ready_within = 800ms, .quiet_after = 500ms});
        ASSERT_TRUE(started.ok()) << started.error().details;
        EXPECT_EQ(started->page.href(), page);
        EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
        log = capture.raw();
    }
    EXPECT_EQ(log.find("still waiting"), std::string::npos) << log;
}

// The wait comes late to an address printed in time: its reply's write held it until the bound
// (the engine reads its input only later). What is in the pipe by then is still read.
TEST(Readiness, AnAddressPrintedInTimeIsTakenWhenTheWaitComesLate) {
    Scratch scratch;
    // The address follows once the reply has begun to arrive: the wait is writing it by then.
    auto command = scratch.engine("engine", R"(echo 'key?'
dd bs=1 count=1 status=none >/dev/null
echo http://127.0.0.1:8123/
while [ ! -e "$SCRATCH/go" ]; do sleep 0.01; done
exec cat >/dev/null)");
    auto answer_larger_than_the_pipe = [](std::string_view line) -> std::optional<std::string> {
        if (line != "key?") return std::nullopt;
        return std::string(1 << 20, 'k');
    };
    auto started = start_engine(command, answer_larger_than_the_pipe, {.ready_within = 1s});
    std::ofstream(scratch.file("go")).put('\n');
    ASSERT_TRUE(started.ok()) << started.error().details;
    EXPECT_EQ(started->page.href(), page);
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

// ---- after readiness: the reader thread --------------------------------------------------------

TEST(Reader, LineRulesAfterReadiness) {
    Scratch scratch;
    auto command = scratch.engine("engine", R"(
        echo http://127.0.0.1:8123/
        printf 'key?\r\n key?\nkey? \nkey?\r\r\nother\n\nkey?\n'
        printf 'key?'
        exec 1>&-
        exec cat > "$SCRATCH/got")");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    ASSERT_TRUE(eventually([&] { return heard.reader_ended(); }));
    // Only "\n" and one "\r" before it are removed; the last line needs no terminator.
    EXPECT_EQ(heard.lines(), (std::vector<std::string>{"key?", " key?", "key? ", "key?\r", "other",
                                                       "", "key?", "key?"}));
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    EXPECT_EQ(slurp(scratch.file("got")), "{\"key\":\"1\"}\n{\"key\":\"2\"}\n{\"key\":\"3\"}\n");
}

TEST(Reader, OutputThatCameWithTheAddressIsNotLost) {
    Scratch scratch;
    auto command = scratch.engine(
        "engine", "printf 'http://127.0.0.1:8123/\\nkey?\\n'; exec cat > \"$SCRATCH/got\"");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    EXPECT_TRUE(eventually([&] { return slurp(scratch.file("got")) == "{\"key\":\"1\"}\n"; }));
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

TEST(Reader, AfterAnUndecodableLineAnswersNothingButKeepsDraining) {
    Scratch scratch;
    // After the stray byte the engine asks again and writes far more than a pipe holds: if the
    // shell stopped reading it would block, and if the shell closed the pipe it would die of
    // SIGPIPE. It must reach "survived".
    auto command = scratch.engine("engine", R"(
        echo http://127.0.0.1:8123/
        echo 'key?'; read first; echo "$first" > "$SCRATCH/first"
        printf 'stray \377 byte\n'
        echo 'key?'
        i=0
        while [ $i -lt 3000 ]; do
          echo "filler $i ........................................................................"
          i=$((i+1))
        done
        echo survived > "$SCRATCH/survived"
        exec cat > "$SCRATCH/rest")");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    ASSERT_TRUE(eventually([&] { return slurp(scratch.file("survived")) == "survived\n"; }));
    EXPECT_EQ(slurp(scratch.file("first")), "{\"key\":\"1\"}\n");
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    ASSERT_TRUE(eventually([&] { return heard.reader_ended(); }));
    EXPECT_EQ(heard.lines(), (std::vector<std::string>{"key?"}));
    EXPECT_EQ(slurp(scratch.file("rest")), "");
}

TEST(Reader, AFloodOfOutputKeepsMemoryFlat) {
    Scratch scratch;
    // 128 MiB on one line, then a request: the request is still answered, and the shell did not
    // hold the line.
    auto command = scratch.engine("engine", R"(
        echo http://127.0.0.1:8123/
        head -c 134217728 /dev/zero | tr '\0' x
        printf '\nkey?\n'
        exec cat > "$SCRATCH/got")");
    Heard heard;
    long before = peak_rss_kib();
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    ASSERT_TRUE(eventually([&] { return slurp(scratch.file("got")) == "{\"key\":\"1\"}\n"; }, 60s));
    long growth_kib = peak_rss_kib() - before;
    EXPECT_LT(growth_kib, 32 * 1024) << "peak memory grew by " << growth_kib << " KiB";
    EXPECT_EQ(heard.lines(), (std::vector<std::string>{"key?"}));
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

// ---- the writer --------------------------------------------------------------------------------

TEST(Writer, LinesFromManyThreadsArriveWhole) {
    Scratch scratch;
    auto command =
        scratch.engine("engine", "echo http://127.0.0.1:8123/; exec cat > \"$SCRATCH/got\"");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    auto input = started->running.stdin_handle;
    // Lines far above PIPE_BUF: only the mutex keeps them from interleaving.
    constexpr int threads = 6, lines = 10, length = 100'000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            std::string line(length, static_cast<char>('a' + t));
            for (int i = 0; i < lines; ++i) varnex::engine::tell_engine(*input, line);
        });
    for (auto& w : writers) w.join();
    input.reset();
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    std::istringstream got(slurp(scratch.file("got")));
    std::string line;
    int count = 0;
    while (std::getline(got, line)) {
        ++count;
        ASSERT_EQ(line.size(), std::size_t(length));
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    EXPECT_EQ(count, threads * lines);
}

TEST(Writer, RepliesAfterTheCloseAreDropped) {
    Scratch scratch;
    auto command = scratch.engine(
        "engine", "echo http://127.0.0.1:8123/; echo 'key?'; exec cat > \"$SCRATCH/got\"");
    std::promise<void> asked, closed;
    auto closed_future = closed.get_future().share();
    Heard heard;
    heard.on_line([&](const std::string& line) {
        if (line != "key?") return;
        asked.set_value();
        closed_future.wait();  // the reply is made only after the input was closed
    });
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok()) << started.error().message;
    asked.get_future().wait();
    started->running.stdin_handle->close();
    closed.set_value();
    ASSERT_TRUE(eventually([&] { return heard.reader_ended(); }));
    EXPECT_EQ(heard.replies(), 1);
    varnex::engine::tell_engine(*started->running.stdin_handle, "late");  // nothing, no error
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    EXPECT_EQ(slurp(scratch.file("got")), "");
}

// ---- the stop ----------------------------------------------------------------------------------

TEST(Stop, AnEngineThatExitsOnEndOfInputIsNotKilled) {
    Scratch scratch;
    auto command = scratch.engine("engine", "echo http://127.0.0.1:8123/; exec cat >/dev/null");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

TEST(Stop, AnEngineThatExitedLongBeforeIsNotKilled) {
    Scratch scratch;
    auto command = scratch.engine("engine", "echo http://127.0.0.1:8123/");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(eventually([&] { return heard.reader_ended(); }));  // its output has ended
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

TEST(Stop, AnEngineThatIgnoresEndOfInputIsKilledAfterTheGrace) {
    Scratch scratch;
    auto command = scratch.engine("engine", "echo http://127.0.0.1:8123/; exec sleep 100");
    Heard heard;
    auto started = start_engine(command, heard.answerer());
    ASSERT_TRUE(started.ok());
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::killed);
    // The grace is 2 s, neither less nor more (the kill and the reap take a moment after it).
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(varnex::engine::stop_grace, 2s);
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(eventually([&] { return heard.reader_ended(); }));
}

TEST(Stop, WhatTheEngineLeavesBehindEndsWithIt) {
    // The engine starts another process, which writes its pid to $SCRATCH/other before the
    // engine prints its address. Nothing in the engine's group and nothing on its pipes may
    // outlive the stop; a process that left both behind is not the stop's business. The grace
    // is the engine's: what it leaves is killed at once when the engine ends by itself, and only
    // with the engine when the engine has to be killed.
    struct Case {
        const char* name;
        std::string body;
        Stopped how;
        int leftovers_killed;
        bool other_survives;
    };
    const std::string other = "sh -c 'echo $$ > \"$SCRATCH/other\"; exec sleep 100'";
    const std::string then_wait =
        "\nwhile [ ! -s \"$SCRATCH/other\" ]; do sleep 0.01; done\n"
        "echo http://127.0.0.1:8123/\nexec cat >/dev/null";
    const Case cases[] = {
        {"a wrapper that does not exec its real engine, which ignores end of input",
         "sh -c 'echo $$ > \"$SCRATCH/other\"; echo http://127.0.0.1:8123/; exec sleep 100'",
         Stopped::killed, 1, false},
        {"a wrapper whose real engine exits at end of input",
         "sh -c 'echo $$ > \"$SCRATCH/other\"; echo http://127.0.0.1:8123/; exec cat >/dev/null'",
         Stopped::by_itself, 0, false},
        {"a detached child holding the pipes", "setsid " + other + " <&0 &" + then_wait,
         Stopped::by_itself, 1, false},
        {"a child left in the group without the pipes",
         other + " </dev/null >/dev/null &" + then_wait, Stopped::by_itself, 1, false},
        {"a child that left the group and the pipes",
         "setsid " + other + " </dev/null >/dev/null &" + then_wait, Stopped::by_itself, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        auto command = scratch.engine("engine", c.body);
        Heard heard;
        auto started = start_engine(command, heard.answerer());
        ASSERT_TRUE(started.ok()) << started.error().details;
        pid_t left = pid_in(scratch.file("other"));
        ASSERT_GT(left, 0);
        auto begin = std::chrono::steady_clock::now();
        auto report = stop_engine_reporting(std::move(started->running));
        EXPECT_EQ(report.how, c.how);
        EXPECT_EQ(report.leftovers_killed, c.leftovers_killed);
        EXPECT_EQ(alive(left), c.other_survives);
        auto took = std::chrono::steady_clock::now() - begin;
        if (report.how == Stopped::killed)
            EXPECT_GE(took, 1900ms);
        else
            EXPECT_LT(took, 1s);
        if (alive(left)) ::kill(left, SIGKILL);
    }
}

TEST(Stop, EndsEvenWhenTheEngineNeverReadsItsReplies) {
    Scratch scratch;
    // One reply larger than the pipe, never read: the reader blocks writing it, holding the
    // input's lock. The stop must still close the input, kill and reap.
    auto command =
        scratch.engine("engine", "echo http://127.0.0.1:8123/; echo 'key?'; exec sleep 100");
    std::promise<void> asked;
    auto started = start_engine(command, [&](std::string_view line) -> std::optional<std::string> {
        if (line != "key?") return std::nullopt;
        asked.set_value();
        return std::string(1 << 20, 'k');
    });
    ASSERT_TRUE(started.ok());
    asked.get_future().wait();
    auto stopped = std::async(
        std::launch::async, [&] { return stop_engine_reporting(std::move(started->running)).how; });
    ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(stopped.get(), Stopped::killed);
}

// ---- the example engines: the demo engine from the bundle, and the Python engine ----------------

std::string http_get(int port, const std::string& target) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "";
    }
    std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    [[maybe_unused]] auto sent = ::write(fd, request.data(), request.size());
    std::string response;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) response.append(buffer, n);
    ::close(fd);
    return response;
}

struct ExampleEngine {
    const char* name;
    const char* program;
    const char* title;                // of the page it serves at "/"
    std::vector<std::string> assets;  // further files of that page
};

void PrintTo(const ExampleEngine& engine, std::ostream* out) { *out << engine.program; }

class ExampleEngines : public testing::TestWithParam<ExampleEngine> {};

// The whole contract, as the shell sees it: one "key?" before the address, the reply read from
// standard input, the address of a page served on the loopback, nothing of the key shown, and an
// exit of its own as soon as its input ends.
TEST_P(ExampleEngines, KeepTheContractWithTheKeyKeptOutOfSight) {
    const ExampleEngine& engine = GetParam();
    // As a user's would: an engine must flush its own lines, and this variable hides a Python
    // engine that does not.
    ::unsetenv("PYTHONUNBUFFERED");
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    PreparedCommand command{engine.program, {"app", "--demo"}, {{"VARNEX_SHELL_KEY", "1"}}};
    std::atomic<int> asked{0};
    auto started = start_engine(command, [&](std::string_view line) -> std::optional<std::string> {
        if (line != "key?") return std::nullopt;
        ++asked;
        return "{\"key\":\"" + key + "\"}";
    });
    ASSERT_TRUE(started.ok()) << started.error().message;
    const std::string& href = started->page.href();
    ASSERT_EQ(href.rfind("http://127.0.0.1:", 0), 0u) << href;
    int port = std::stoi(href.substr(17));
    EXPECT_EQ(href, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(asked.load(), 1);

    auto index = http_get(port, "/");
    EXPECT_EQ(index.rfind("HTTP/1.", 0), 0u) << index.substr(0, 200);
    EXPECT_NE(index.find(" 200 "), std::string::npos) << index.substr(0, 200);
    EXPECT_NE(index.find(std::string("<title>") + engine.title + "</title>"), std::string::npos);
    for (const auto& asset : engine.assets)
        EXPECT_NE(http_get(port, asset).find(" 200 "), std::string::npos) << asset;
    auto escape = http_get(port, "/../main.js");
    EXPECT_EQ(escape.substr(0, escape.find("\r\n")).find(" 404 "), 8u) << escape.substr(0, 200);

    auto status = http_get(port, "/api/status");
    ASSERT_NE(status.find("\r\n\r\n"), std::string::npos);
    auto json = nlohmann::json::parse(status.substr(status.find("\r\n\r\n") + 4));
    EXPECT_EQ(json["key"]["received"], true);
    EXPECT_EQ(json["key"]["length"], 64);
    EXPECT_EQ(json["args"], (nlohmann::json{"app", "--demo"}));
    EXPECT_EQ(json["shell"]["shellKey"], "1");
    EXPECT_EQ(status.find(key), std::string::npos);

    EXPECT_EQ(stop_engine_reporting(std::move(started->running)).how, Stopped::by_itself);
}

INSTANTIATE_TEST_SUITE_P(
    , ExampleEngines,
    testing::Values(ExampleEngine{"NodeDemo",
                                  VARNEX_BUNDLED_ENGINE,
                                  "Varnex demo engine",
                                  {"/app.js", "/style.css"}},
                    ExampleEngine{"Python", VARNEX_PYTHON_ENGINE, "Varnex Python engine", {}}),
    [](const testing::TestParamInfo<ExampleEngine>& info) { return std::string(info.param.name); });

}  // namespace
