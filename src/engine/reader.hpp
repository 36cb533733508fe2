#pragma once
// The engine output reader: one 8192-byte buffer over the read end of the engine's standard
// output. The readiness wait owns it first, then hands the very same object (buffered bytes
// included) to the reader thread, so nothing that arrived with the address line is lost.
//
// A line is the bytes up to and including the next "\n", or up to the end of output. Only the
// first `keep` bytes of a line are held; the rest is read and dropped, but still checked for
// UTF-8, so a line's size never costs memory and its validity is still known.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/processes.hpp"
#include "src/engine/engine.hpp"

namespace varnex::engine {

class OutputReader {
public:
    explicit OutputReader(std::unique_ptr<platform::processes::Output> output)
        : output_(std::move(output)) {}
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    enum class Status {
        line,       // a line, ended by "\n" or by the end of output
        end,        // the output has ended; nothing was read
        failed,     // reading failed; `bytes` holds what was read of the line before
        timed_out,  // the deadline passed before the line was complete
    };
    struct Line {
        Status status = Status::end;
        std::string bytes;       // at most `keep` bytes of the line, terminator included
        bool overlong = false;   // the line had more than `keep` bytes
        bool valid_utf8 = true;  // over the whole line, not only the kept part
    };

    Line next(std::size_t keep,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    // Reads and drops everything until the output ends or reading fails.
    void drain();

    // Calls `alarm` once, on the reading thread, when a read with a deadline has waited `after`
    // since the last byte arrived (or since this call). An empty alarm cancels it.
    void on_silence(std::chrono::milliseconds after, std::function<void()> alarm);
    // Moves a pending silence alarm on by `by`: time the engine spent waiting on the shell.
    void postpone_silence(std::chrono::steady_clock::duration by);

private:
    enum class Fill { data, end, failed, timed_out };
    Fill fill(std::optional<std::chrono::steady_clock::time_point> deadline);

    std::unique_ptr<platform::processes::Output> output_;
    std::function<void()> silence_alarm_;
    std::chrono::steady_clock::time_point silence_at_;
    std::chrono::milliseconds silence_after_{0};
    bool ended_ = false;  // end of output seen, or a read failed: nothing more will come
    std::size_t start_ = 0, stop_ = 0;
    std::array<char, 8192> buffer_;
};

// The longest address line kept before readiness; a longer line breaks the contract.
inline constexpr std::size_t address_line_limit = 64 * 1024;
// The longest line kept after readiness: the only request, "key?" and its "\r\n", is far
// shorter, so longer lines are read and dropped unanswered.
inline constexpr std::size_t request_line_limit = 64;

// The reader thread's body: answers requests until the output ends. Owns everything it gets.
void read_engine_output(std::unique_ptr<OutputReader> reader, std::shared_ptr<StdinHandle> input,
                        LineAnswerer answer);

}  // namespace varnex::engine
