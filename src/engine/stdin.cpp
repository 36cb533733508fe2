#include <thread>

#include "src/engine/engine.hpp"

namespace varnex::engine {

namespace {

// How long close() lets a line in progress finish before it cuts the writer short.
constexpr auto line_grace = std::chrono::milliseconds(250);

}  // namespace

// The input is non-blocking underneath, so a writer facing a full pipe waits where the stop (or
// a deadline) can release it, instead of in a write nothing could interrupt.
StdinHandle::StdinHandle(std::unique_ptr<platform::processes::Input> input)
    : input_(std::move(input)), closed_(!input_) {}

StdinHandle::~StdinHandle() = default;

void StdinHandle::tell(std::string_view text,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Any error is discarded: typically the engine has gone, or the stop is closing the input.
    const std::string_view pieces[2] = {text, "\n"};
    (void)input_->write(pieces, deadline);
}

void StdinHandle::close() {
    std::unique_lock lock(mutex_, std::defer_lock);
    // Polled try_lock rather than a timed mutex: the thread sanitizer models only this one.
    auto give_up = std::chrono::steady_clock::now() + line_grace;
    while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!lock.owns_lock()) {
        // A writer is stuck on a pipe the engine does not read: wake it, it gives up its line.
        if (input_) input_->wake();
        lock.lock();
    }
    if (!closed_) {
        input_->close();
        closed_ = true;
    }
}

void tell_engine(StdinHandle& handle, std::string_view text) { handle.tell(text); }

}  // namespace varnex::engine
