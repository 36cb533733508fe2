// What a child can leave behind: processes still in its process group, and processes anywhere
// that hold one of its pipes (a helper that detached with them, a wrapper's real program). Found
// through /proc: a process's stat gives its state and group, its fd folder its open files, a
// pipe showing as "pipe:[inode]".
//
// The group is trusted only while the child is unreaped: its pid, and so its group id, cannot
// be taken by another process before then.
//
// Only processes started since the child are looked into for its pipes: the pipes are made for
// the spawn and reach no other process but through the child, and a process that was running
// before is never the stop's to end. That keeps the scan short on a busy machine, where reading
// the descriptors of every process costs milliseconds at each exit.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/processes.hpp"

namespace platform::processes {
namespace {

struct ProcessState {
    char state = '?';
    pid_t group = 0;
    unsigned long long started = 0;  // clock ticks after boot
};

// From "pid (comm) state ppid pgrp ... starttime ...": comm may hold spaces and parentheses, so
// the fields are read after the last ')', where the state is the first and the start time the
// twentieth.
std::optional<ProcessState> read_state(int proc, const char* pid) {
    std::string path = std::string(pid) + "/stat";
    int fd = ::openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    ProcessState state;
    int parent = 0, group = 0;
    std::string fields(text.substr(close + 1));
    if (std::sscanf(
            fields.c_str(),
            " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
            &state.state, &parent, &group, &state.started) != 4)
        return std::nullopt;
    state.group = group;
    return state;
}

bool holds_pipe(int proc, const char* pid, const PipeIds& pipes) {
    std::string path = std::string(pid) + "/fd";
    int fd = ::openat(proc, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;  // gone, or another user's
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    std::string wanted[2];
    if (pipes.input) wanted[0] = "pipe:[" + std::to_string(pipes.input) + "]";
    if (pipes.output) wanted[1] = "pipe:[" + std::to_string(pipes.output) + "]";
    bool found = false;
    while (!found) {
        dirent* entry = ::readdir(folder);
        if (!entry) break;
        if (entry->d_name[0] == '.') continue;
        char target[64];
        ssize_t n = ::readlinkat(fd, entry->d_name, target, sizeof target);
        if (n <= 0 || n == sizeof target) continue;
        std::string_view link(target, static_cast<std::size_t>(n));
        for (auto& name : wanted)
            if (!name.empty() && link == name) found = true;
    }
    ::closedir(folder);
    return found;
}

}  // namespace

std::optional<std::uint64_t> start_time(Pid pid) {
    int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return std::nullopt;
    auto state = read_state(proc, std::to_string(pid).c_str());
    ::close(proc);
    if (!state) return std::nullopt;
    return state->started;
}

std::vector<Pid> leftovers(std::optional<Pid> group, const PipeIds& pipes, Pid child,
                           std::uint64_t since) {
    std::vector<Pid> found;
    DIR* proc_folder = ::opendir("/proc");
    if (!proc_folder) return found;
    int proc = ::dirfd(proc_folder);
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc_folder)) {
        const char* name = entry->d_name;
        pid_t pid = 0;
        auto [end, error] = std::from_chars(name, name + std::strlen(name), pid);
        if (error != std::errc() || *end != '\0' || pid <= 0) continue;
        if (pid == self || pid == child) continue;
        auto state = read_state(proc, name);
        if (!state || state->state == 'Z' || state->state == 'X') continue;  // gone already
        if (group && state->group == *group) {
            found.push_back(pid);
            continue;
        }
        // Reading every descriptor of every process is what the scan costs: only those started
        // since the child can have its pipes from it.
        if (state->started >= since && holds_pipe(proc, name, pipes)) found.push_back(pid);
    }
    ::closedir(proc_folder);
    return found;
}

}  // namespace platform::processes
