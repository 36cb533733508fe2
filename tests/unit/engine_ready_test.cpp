// The readiness wait's default bounds, seen from the engine's side of the pipe: each read is
// handed the time it may wait, and this output reports at once that the time ran out.
#include <gtest/gtest.h>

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

}  // namespace
