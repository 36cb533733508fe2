#pragma once
// The engine host: find the engine, start it with pipes, wait for the page address while
// answering "key?", read its output for the rest of the run, and stop it.
//
// The engine's standard output is read through one 8192-byte buffered reader, owned first by the
// readiness wait and then by the reader thread, so bytes that arrive with the address line are
// neither lost nor read twice. Every line to the engine is written under the stdin handle's
// mutex, which the stop also takes to close the pipe: a line is written whole or not at all.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace varnex::engine {

// What to run: program (a path, or a bare name looked up on PATH), its arguments (without the
// program name) and the variables added to the inherited environment.
struct PreparedCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

// The write end of the engine's standard input, absent once the stop has closed it.
class StdinHandle {
public:
    explicit StdinHandle(int fd) : fd_(fd) {}
    ~StdinHandle();
    StdinHandle(const StdinHandle&) = delete;
    StdinHandle& operator=(const StdinHandle&) = delete;

    // Writes text and "\n" while holding the mutex; write errors are discarded.
    void tell(std::string_view text);
    // Closes the pipe under the mutex; later tells write nothing.
    void close();

private:
    std::mutex mutex_;
    int fd_;
};

// A started engine. Move-only; the stop takes it by value.
struct Running {
    pid_t child = -1;
    std::shared_ptr<StdinHandle> stdin_handle;
};

// The managed record of the started engine, registered once it is ready.
struct Engine {
    std::mutex mutex;
    std::optional<Running> running;
};

// Gives one reply line for an engine output line, or nothing.
using LineAnswerer = std::function<std::optional<std::string>(std::string_view line)>;

struct Started {
    Running running;
    url::Url page;
};

// The `varnex-engine` regular file beside the executable (symbolic links followed), if any.
std::optional<std::filesystem::path> bundled_engine(const std::filesystem::path& executable);

// Launches the command and blocks until the engine prints its page address. The error's message
// is the failure text for the start-failure dialog.
platform::Result<Started> start_engine(PreparedCommand command, LineAnswerer answer);

void tell_engine(StdinHandle& handle, std::string_view text);

// Closes the engine's input, waits up to 2 s (polling every 20 ms), then kills and reaps it.
void stop_engine(Running running);

}  // namespace varnex::engine
