// The wait for the page address, on the engine's output thread, and the blocking start built on
// it. The thread owns the output reader throughout: first for the wait, then as the reader
// thread, or, after a failed wait, to drain the output so the engine being stopped never blocks
// on a full pipe nor dies of a closed one.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "platform/common/guarded.hpp"
#include "platform/log_line/log_line.hpp"
#include "src/engine/start.hpp"
#include "src/engine/text.hpp"

namespace varnex::engine {
namespace {

std::string seconds(std::chrono::milliseconds span) {
    auto tenths = span.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// The line without its "\n", as the log quotes it.
std::string_view unterminated(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    return bytes;
}

// Once the bound has passed, what the engine wrote in time is still looked through for its
// address, but no request is answered any more, and no more than this is looked through: an
// engine that keeps writing would otherwise hold the wait open. A pipe holds at most 1 MiB
// unless its owner raised the system's limit.
constexpr std::size_t overdue_look_limit = 1024 * 1024;

Readiness wait_for_address(OutputReader& reader, StdinHandle& input, const LineAnswerer& answer,
                           Bounds bounds) {
    auto deadline = std::chrono::steady_clock::now() + bounds.ready_within;
    std::size_t looked_through_late = 0;
    reader.on_silence(bounds.quiet_after, [quiet = bounds.quiet_after] {
        platform::log_line::line(
            "info", "[Window] still waiting for the engine's address after " + seconds(quiet) +
                        ": the engine must print it as one line on its standard output "
                        "and flush that output");
    });
    auto timed_out = [&](std::string_view unfinished) {
        std::string reason = "it printed no address within " + seconds(bounds.ready_within);
        if (!unfinished.empty())
            reason += " (an unfinished line: " + quoted_excerpt(unfinished) + ")";
        return NotReady{reason};
    };
    for (;;) {
        auto line = reader.next(address_line_limit, deadline);
        using Status = OutputReader::Status;
        if (line.status == Status::end)
            return NotReady{"its standard output ended before it printed its address"};
        if (line.status == Status::timed_out) return timed_out(line.bytes);
        if (line.overlong)
            return NotReady{"it printed a line longer than " + std::to_string(address_line_limit) +
                            " bytes where its address was expected: " + quoted_excerpt(line.bytes)};
        if (!line.valid_utf8)
            return NotReady{
                "it printed a line that is not valid UTF-8 where its address was "
                "expected: " +
                quoted_excerpt(unterminated(line.bytes))};
        std::string_view text = trim_unicode_space(line.bytes);
        if (auto page = platform::url::parse(text)) return std::move(*page);
        if (text == key_request && std::chrono::steady_clock::now() >= deadline) {
            looked_through_late += line.bytes.size();
            if (looked_through_late > overdue_look_limit) return timed_out({});
            continue;
        }
        // The keychain may hold the answer until the user has dealt with its prompt: that time
        // is not the engine's, so the bound and the silence alarm stand still meanwhile.
        auto asked = std::chrono::steady_clock::now();
        auto reply = answer(text);
        auto answering = std::chrono::steady_clock::now() - asked;
        deadline += answering;
        reader.postpone_silence(answering);
        if (!reply) {
            if (line.status == Status::failed && text.empty())
                return NotReady{"reading its standard output failed"};
            if (text.empty())
                return NotReady{"it printed an empty line where its address was expected"};
            return NotReady{"it printed " + quoted_excerpt(unterminated(line.bytes)) +
                            ", which is neither an address nor \"key?\""};
        }
        input.tell(*reply, deadline);
    }
}

}  // namespace

void watch_engine(std::unique_ptr<OutputReader> output, std::shared_ptr<StdinHandle> input,
                  LineAnswerer answer, Bounds bounds, std::function<void(Readiness)> ready) {
    auto body = [output = std::move(output), input = std::move(input), answer = std::move(answer),
                 bounds, ready = std::move(ready)]() mutable {
        Readiness outcome = wait_for_address(*output, *input, answer, bounds);
        output->on_silence({}, nullptr);
        bool has_address = std::holds_alternative<platform::url::Url>(outcome);
        platform::guarded("the engine's readiness callback", [&] {
            // What the callback holds (the application, for one) goes with it.
            std::exchange(ready, nullptr)(std::move(outcome));
        });
        if (has_address) {
            read_engine_output(std::move(output), std::move(input), std::move(answer));
            return;
        }
        input.reset();
        answer = nullptr;
        output->drain();
    };
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        platform::log_line::line("error", "failed to spawn thread");
        std::abort();
    }
}

platform::Result<Started, StartFailure> start_engine(PreparedCommand command, LineAnswerer answer,
                                                     Bounds bounds) {
    std::string words = command_words(command);
    auto launched = launch_engine(std::move(command));
    if (!launched) return launched.error();
    // Shared: the output thread may still be inside set_value when this frame has moved on.
    auto outcome = std::make_shared<std::promise<Readiness>>();
    auto readiness_future = outcome->get_future();
    watch_engine(std::move(launched->output), launched->running.stdin_handle, std::move(answer),
                 bounds,
                 [outcome](Readiness readiness) { outcome->set_value(std::move(readiness)); });
    Readiness readiness = readiness_future.get();
    if (auto* page = std::get_if<platform::url::Url>(&readiness))
        return Started{std::move(launched->running), std::move(*page)};
    auto stop = stop_engine_reporting(std::move(launched->running));
    return StartFailure{std::string(not_ready_text),
                        describe_not_ready(words, std::get<NotReady>(readiness), stop)};
}

}  // namespace varnex::engine
