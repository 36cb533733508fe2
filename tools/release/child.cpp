/*
 * Starts a child through posix_spawnp with its standard streams redirected, then works in a fixed
 * order: write the input, read the output until it ends, reap the child. Two pipes link the
 * processes, and the parent drops its copies of the child's ends right after the spawn. Failures
 * to create a pipe or to start the program come back as errors, while a program that ran and
 * failed is reported through its exit status.
 */
#include "tools/release/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/os_error.hpp"

extern char** environ;

namespace release {

platform::Result<Finished> run_program(const std::vector<std::string>& argv,
                                       const std::optional<std::string>& input) {
    int out[2], in[2] = {-1, -1};
    // Close-on-exec keeps the raw pipe ends out of the program; the dup2 copies at 0, 1 and 2 lack
    // the flag and survive. A child that inherited in[1] would hold its own input open and never
    // see it end.
    if (::pipe2(out, O_CLOEXEC) != 0) return platform::files::os_fault(errno);
    if (input && ::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return platform::files::os_fault(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (input) ::close(in[0]);
    if (spawned != 0) {
        ::close(out[0]);
        if (input) ::close(in[1]);
        return platform::files::os_fault("cannot run " + argv[0], spawned);
    }

    if (input) {
        // A password is far below the pipe's capacity, so this write never waits on the reader.
        struct sigaction ignore {
        }, old{};
        // Turns a write to a closed pipe into an EPIPE error instead of a fatal signal. Set after
        // the spawn, so the child does not inherit it.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
        const char* p = input->data();
        std::size_t left = input->size();
        while (left > 0) {
            ssize_t w = ::write(in[1], p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) break;  // the program stopped reading; its status tells why
            p += w;
            // A write may be partial: if 4 of 10 bytes go, 6 remain for the next round.
            left -= std::size_t(w);
        }
        ::close(in[1]);
        ::sigaction(SIGPIPE, &old, nullptr);
    }

    Finished result;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    // Reaping comes after the output is drained, since a child blocked on a full pipe would never
    // exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace release
