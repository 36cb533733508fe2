#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "src/main/engine.hpp"
#include "src/main/engine_reader.hpp"
#include "src/main/engine_text.hpp"

extern char** environ;

namespace varnex::engine {

namespace {

// "{description} (os error {number})", the form of every system error in a failure text.
std::string os_error(int number) {
    char buffer[256];
    const char* description = ::strerror_r(number, buffer, sizeof buffer);
    return std::string(description) + " (os error " + std::to_string(number) + ")";
}

// A pipe whose ends are close-on-exec and above the standard descriptors, so dup2 onto 0 and 1
// in the child always makes a fresh, inheritable copy.
bool make_pipe(int ends[2], int& error) {
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > 2) continue;
        int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
            error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        ::close(ends[i]);
        ends[i] = moved;
    }
    return true;
}

// The inherited environment with the command's variables added (replacing same-named ones).
std::vector<std::string> child_environment(const PreparedCommand& command) {
    std::set<std::string, std::less<>> added;
    for (auto& [name, value] : command.env) added.insert(name);
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!added.count(name)) out.emplace_back(text);
    }
    // Later entries of the same name win, as in the inherited environment's own order.
    std::vector<std::pair<std::string, std::string>> last;
    for (auto& [name, value] : command.env) {
        bool seen = false;
        for (auto& kept : last)
            if (kept.first == name) kept.second = value, seen = true;
        if (!seen) last.emplace_back(name, value);
    }
    for (auto& [name, value] : last) out.push_back(name + "=" + value);
    return out;
}

struct Launched {
    pid_t pid;
    int input;   // write end of the engine's standard input
    int output;  // read end of the engine's standard output
};

platform::Result<Launched> launch(const PreparedCommand& command) {
    int in[2], out[2], error = 0;
    if (!make_pipe(in, error)) return platform::fail(std::string(not_started_text) + os_error(error));
    if (!make_pipe(out, error)) {
        ::close(in[0]);
        ::close(in[1]);
        return platform::fail(std::string(not_started_text) + os_error(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Nothing else the shell holds (toolkit sockets, the log's original descriptor, other
    // pipes) reaches the engine, whether or not it was opened close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // the shell ignores it; an ignored signal would survive exec
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    auto env = child_environment(command);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // glibc's posix_spawnp reports a failed exec (missing program, not executable) as its own
    // result, so the error is the exec's, not a child that exits 127. A bare name is looked up
    // on this process's PATH, which the engine inherits unchanged.
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, command.program.c_str(), &actions, &attributes, argv.data(),
                            envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return platform::fail(std::string(not_started_text) + os_error(rc));
    }
    return Launched{pid, in[1], out[0]};
}

platform::Error not_ready(Running running, std::unique_ptr<OutputReader> reader) {
    stop_engine(std::move(running));
    reader.reset();  // the output is closed only after the engine has gone
    return platform::fail(std::string(not_ready_text));
}

}  // namespace

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

platform::Result<Started> start_engine(PreparedCommand command, LineAnswerer answer,
                                       std::chrono::milliseconds ready_within) {
    ignore_sigpipe();
    auto launched = launch(command);
    if (!launched) return launched.error();

    auto input = std::make_shared<StdinHandle>(launched->input);
    Running running(launched->pid, input);
    auto reader = std::make_unique<OutputReader>(launched->output);
    auto deadline = std::chrono::steady_clock::now() + ready_within;

    for (;;) {
        auto line = reader->next(address_line_limit, deadline);
        using Status = OutputReader::Status;
        if (line.status == Status::end || line.status == Status::timed_out || line.overlong)
            return not_ready(std::move(running), std::move(reader));
        // Undecodable bytes make the line count as empty, which is neither address nor request.
        std::string_view text = line.valid_utf8 ? trim_unicode_space(line.bytes) : "";
        if (auto page = url::parse(text)) {
            // The reader thread takes the reader with whatever it has buffered past this line.
            try {
                std::thread(read_engine_output, std::move(reader), input, std::move(answer))
                    .detach();
            } catch (const std::system_error&) {
                std::fputs("failed to spawn thread\n", stderr);
                std::abort();
            }
            return Started{std::move(running), std::move(*page)};
        }
        auto reply = answer(text);
        if (!reply) return not_ready(std::move(running), std::move(reader));
        input->tell(*reply, deadline);
    }
}

}  // namespace varnex::engine
