// The launch: the engine with its pipes, in its own process group, with the environment the
// shell started with plus the engine's variables.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "src/engine/start.hpp"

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
    std::vector<std::string> base =
        command.inherited ? *command.inherited : environment_snapshot();
    std::set<std::string, std::less<>> added;
    for (auto& [name, value] : command.env) added.insert(name);
    std::vector<std::string> out;
    for (auto& entry : base) {
        std::string_view text(entry);
        auto name = text.substr(0, text.find('='));
        if (!added.count(name)) out.push_back(std::move(entry));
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

ino_t inode_of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

StartFailure not_started(const PreparedCommand& command, int error) {
    std::string message = std::string(not_started_text) + os_error(error);
    return {message, "engine " + command_words(command) + ": " + message};
}

}  // namespace

std::vector<std::string> environment_snapshot() {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
    return out;
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

platform::Result<Launched, StartFailure> launch_engine(PreparedCommand command) {
    ignore_sigpipe();
    int in[2], out[2], error = 0;
    if (!make_pipe(in, error)) return not_started(command, error);
    if (!make_pipe(out, error)) {
        ::close(in[0]);
        ::close(in[1]);
        return not_started(command, error);
    }
    EnginePipes pipes{inode_of(in[0]), inode_of(out[0])};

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
    // Its own process group: whatever it starts and leaves behind can be found and ended with
    // it, and a terminal's Ctrl+C reaches the shell, which stops the engine in order.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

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
        return not_started(command, rc);
    }
    return Launched{Running(pid, std::make_shared<StdinHandle>(in[1]), pipes),
                    std::make_unique<OutputReader>(out[0])};
}

}  // namespace varnex::engine
