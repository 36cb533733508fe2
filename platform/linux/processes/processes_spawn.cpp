// The spawn: a child with its pipes, in its own process group, with the environment it is given.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/files/os_error.hpp"
#include "platform/linux/processes/processes_pipes.hpp"

extern char** environ;

namespace platform::processes {
namespace {

// A pipe whose ends are close-on-exec and above the standard descriptors, so dup2 onto 0 and 1
// in the child always makes a fresh, inheritable copy.
bool make_child_pipe(int ends[2], int& error) {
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

std::uint64_t inode_of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

}  // namespace

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
    return out;
}

void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Result<Child> spawn(const Command& command) {
    int in[2], out[2], error = 0;
    if (!make_child_pipe(in, error)) return files::numbered_os_fault(error);
    if (!make_child_pipe(out, error)) {
        ::close(in[0]);
        ::close(in[1]);
        return files::numbered_os_fault(error);
    }
    PipeIds pipes{inode_of(in[0]), inode_of(out[0])};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (command.error_file)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, command.error_file->c_str(),
                                         O_WRONLY | O_APPEND | O_CREAT, 0644);
    // Nothing else this process holds (toolkit sockets, the log's original descriptor, other
    // pipes) reaches the child, whether or not it was opened close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (command.folder) posix_spawn_file_actions_addchdir_np(&actions, command.folder->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // this process ignores it; an ignored signal survives exec
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // Its own process group: whatever it starts and leaves behind can be found and ended with
    // it, and a terminal's Ctrl+C reaches this process, which stops the child in order.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // glibc's posix_spawnp reports a failed exec (missing program, not executable) as its own
    // result, so the error is the exec's, not a child that exits 127. A bare name is looked up
    // on this process's PATH.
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
        return files::numbered_os_fault(rc);
    }
    return Child{pid, input_on(in[1]), output_on(out[0]), pipes};
}

}  // namespace platform::processes
