// The readiness wait's default bounds, seen from the engine's side of the pipe: each read is
// handed the time it may wait, and this output reports at once that the time ran out.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>

#include "src/engine/start.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace processes = platform::processes;

struct Waits {
    std::mutex mutex;
    std::vector<Clock::duration> allowed;  // for each read with a deadline, how far off it lay
};

class OutOfTime final : public processes::Output {
public:
    explicit OutOfTime(std::shared_ptr<Waits> waits) : waits_(std::move(waits)) {}
    Read read(std::span<char>, processes::Deadline deadline) override {
        if (!deadline) return {Status::end};  // the drain after the failed wait
        std::lock_guard lock(waits_->mutex);
        waits_->allowed.push_back(*deadline - Clock::now());
        return {Status::timed_out};
    }

private:
    std::shared_ptr<Waits> waits_;
};

// What the setup hook passes: the default bounds. The wait first sleeps until the silence
// alarm, then until the bound itself.
TEST(EngineReadiness, TheDefaultBoundIsSixtySecondsAndTheAlarmTen) {
    auto waits = std::make_shared<Waits>();
    // Shared: the wait's thread may still be inside set_value when the test reads the outcome.
    auto outcome = std::make_shared<std::promise<varnex::engine::Readiness>>();
    auto future = outcome->get_future();
    log_capture::LogCapture capture;
    varnex::engine::watch_engine(
        std::make_unique<varnex::engine::OutputReader>(std::make_unique<OutOfTime>(waits)),
        std::make_shared<varnex::engine::StdinHandle>(nullptr),
        [](std::string_view) { return std::optional<std::string>(); }, varnex::engine::Bounds{},
        [outcome](varnex::engine::Readiness readiness) {
            outcome->set_value(std::move(readiness));
        });
    auto readiness = future.get();
    auto* why = std::get_if<varnex::engine::NotReady>(&readiness);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->reason, "it printed no address within 60 s");

    std::lock_guard lock(waits->mutex);
    ASSERT_EQ(waits->allowed.size(), 2u);
    EXPECT_GT(waits->allowed[0], 9s);
    EXPECT_LE(waits->allowed[0], 10s);
    EXPECT_GT(waits->allowed[1], 59s);
    EXPECT_LE(waits->allowed[1], 60s);
    EXPECT_EQ(varnex::engine::ready_bound, 60s);
}

// An engine whose requests never stop coming, faster than they are read: the pipe is never
// empty. Past the bound the wait looks through a bounded amount of it for an address, and then
// gives up. (After 64 MiB this output ends, so that a wait without that bound fails, not hangs.)
class EndlessRequests final : public processes::Output {
public:
    Read read(std::span<char> into, processes::Deadline deadline) override {
        if (!deadline || given_ >= (64u << 20)) return {Status::end};  // no deadline: the drain
        std::size_t size = into.size() - into.size() % 5;
        for (std::size_t at = 0; at < size; at += 5) std::memcpy(&into[at], "key?\n", 5);
        given_ += size;
        return {Status::data, size};
    }

private:
    std::size_t given_ = 0;
};

TEST(EngineReadiness, RequestsWithoutEndDoNotHoldTheWaitOpenPastTheBound) {
    auto outcome = std::make_shared<std::promise<varnex::engine::Readiness>>();
    auto future = outcome->get_future();
    varnex::engine::watch_engine(
        std::make_unique<varnex::engine::OutputReader>(std::make_unique<EndlessRequests>()),
        std::make_shared<varnex::engine::StdinHandle>(nullptr),
        [](std::string_view line) {
            return line == "key?" ? std::optional<std::string>(R"({"key":"k"})") : std::nullopt;
        },
        {.ready_within = 100ms},
        [outcome](varnex::engine::Readiness readiness) {
            outcome->set_value(std::move(readiness));
        });
    auto readiness = future.get();
    auto* why = std::get_if<varnex::engine::NotReady>(&readiness);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->reason, "it printed no address within 0.1 s");
}

}  // namespace
