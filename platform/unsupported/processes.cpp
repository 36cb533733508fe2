// The processes seam for a system that has no backend for it yet: every operation fails with
// "not supported" or finds nothing, so a new platform builds and links from its first day.
#include "platform/processes.hpp"

namespace platform::processes {
namespace {

Error not_supported() { return fail("not supported"); }

}  // namespace

Result<Pipe> make_pipe() { return not_supported(); }
Result<Child> spawn(const Command&) { return not_supported(); }
ChildState state(Pid) { return ChildState::not_ours; }
ChildState wait_exit(Pid, std::chrono::steady_clock::time_point, std::chrono::milliseconds) {
    return ChildState::not_ours;
}
std::optional<ExitStatus> reap(Pid) { return std::nullopt; }
std::optional<std::string> signal_abbreviation(int) { return std::nullopt; }
void kill(Pid) {}
void kill_group(Pid) {}
std::vector<Pid> leftovers(std::optional<Pid>, const PipeIds&, Pid, std::uint64_t) { return {}; }
std::optional<std::uint64_t> start_time(Pid) { return std::nullopt; }
void ignore_broken_pipes() {}
std::vector<std::string> environment() { return {}; }
std::optional<std::filesystem::path> running_executable() { return std::nullopt; }
bool run_on_own_stack(std::size_t, const std::function<void()>&) { return false; }

}  // namespace platform::processes
