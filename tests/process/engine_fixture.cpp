/*
 * Support for tests that run engine processes: shell scripts stand in for the engine, and their
 * effects are watched from outside. Scratch writes a script into its own folder and returns the
 * command to start it. Heard supplies the callback that records and answers the engine's lines;
 * its record is shared between threads under a mutex. Waiting is done by polling, and process
 * state is read from Linux's /proc.
 */
#include "tests/process/engine_fixture.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace enginetest {

// The condition is tested before the deadline, so it runs at least once even with no time allowed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

varnex::engine::LineAnswerer Heard::answerer() {
    auto token = std::make_shared<int>(0);
    token_ = token;
    // Captures copies of the members and not this; a hook set later does not reach an answerer
    // already made.
    return [record = record_, hook = hook_,
            token](std::string_view line) -> std::optional<std::string> {
        // Runs before the lock is taken, so a hook may call lines() without a deadlock.
        if (hook) hook(std::string(line));
        std::lock_guard lock(record->mutex);
        record->lines.emplace_back(line);
        // Only "key?" is answered, with a new key each time: "1", then "2".
        if (line != "key?") return std::nullopt;
        return "{\"key\":\"" + std::to_string(++record->replies) + "\"}";
    };
}

std::vector<std::string> Heard::lines() const {
    std::lock_guard lock(record_->mutex);
    return record_->lines;
}

int Heard::replies() const {
    std::lock_guard lock(record_->mutex);
    return record_->replies;
}

bool Heard::wait_lines(std::size_t count) const {
    return eventually([&] { return lines().size() >= count; });
}

Scratch::Scratch() {
    char pattern[] = "/tmp/varnex-engine-test.XXXXXX";
    if (::mkdtemp(pattern)) dir_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

varnex::engine::PreparedCommand Scratch::engine(const std::string& name,
                                                const std::string& body) const {
    auto path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    varnex::engine::PreparedCommand command;
    command.program = path.string();
    command.args = {"app"};
    command.env = {{"SCRATCH", dir_.string()}, {"VARNEX_SHELL_KEY", "1"}};
    return command;
}

bool alive(pid_t pid) {
    auto stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself contain one, so the last one is
    // sought; the state letter follows after a space.
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

pid_t pid_in(const fs::path& pid_file) {
    auto text = slurp(pid_file);
    // Zero means not written yet.
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace enginetest
