// The opener: starts the bundle's executable as a new, detached process. A double fork puts it
// in its own session with no parent to reap it; a close-on-exec pipe carries the exec error back,
// so "could not start" is told apart from "started". Between fork and exec only async-signal-safe
// calls are made: the caller may have other threads.

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/common/inherited_environment.hpp"
#include "platform/files/os_error.hpp"
#include "platform/updater/plist.hpp"
#include "platform/updater/updater.hpp"

extern char** environ;

namespace platform {
namespace {

[[noreturn]] void child_fail(int pipe_fd, int error) {
    ssize_t ignored = ::write(pipe_fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

Status relaunch(const std::filesystem::path& bundle, const std::string& fallback_name,
                const std::optional<std::vector<std::string>>& environment) {
    // After an install the bundle is the new one: its own Info.plist says what to start.
    std::string executable_name = fallback_name;
    if (auto strings = updater::read_plist_strings(bundle / "Contents" / "Info.plist"))
        if (auto it = strings->find("CFBundleExecutable");
            it != strings->end() && !it->second.empty())
            executable_name = it->second;
    if (executable_name.empty() || executable_name.find('/') != std::string::npos)
        return fail("not an executable name: " + executable_name);
    const std::string program = (bundle / "Contents" / "MacOS" / executable_name).string();
    struct stat st;
    if (::stat(program.c_str(), &st) != 0) return files::os_fault("cannot start " + program, errno);
    if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
        return fail("cannot start " + program + ": not an executable file");

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return files::os_fault("cannot start", errno);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Built before the fork: the child may not allocate. The start-up notification was this
    // launch's and the new copy is a packaged run (inherited_environment.hpp).
    std::vector<std::string> entries;
    if (environment)
        entries = *environment;
    else
        for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    entries = inherited_environment(std::move(entries), true);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t middle = ::fork();
    if (middle < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return files::os_fault("cannot start " + program, e);
    }
    if (middle == 0) {
        ::close(report[0]);
        if (::setsid() < 0) child_fail(report[1], errno);
        pid_t grandchild = ::fork();
        if (grandchild < 0) child_fail(report[1], errno);
        if (grandchild > 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) child_fail(report[1], errno);
        for (int fd = 0; fd < 3; ++fd)
            if (::dup2(null, fd) < 0) child_fail(report[1], errno);
        if (null > 2) ::close(null);
        // The shell's own descriptors (sockets, locks) must not leak into the new process.
        (void)::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), argv, envp.data());
        child_fail(report[1], errno);
    }

    ::close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    if (n == sizeof error) return files::os_fault("cannot start " + program, error);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("cannot start " + program + ": the launcher process failed");
    return {};
}

}  // namespace platform
