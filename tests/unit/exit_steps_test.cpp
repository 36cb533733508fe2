// The exit steps' order: the engine is stopped, then the single-instance guard is released, then
// a staged update is installed and the application opened again. The engine's executable lies
// in the bundle the install replaces, and a relaunch that found the old copy's guard still held
// would hand over to it and end.
#include "src/engine/engine.hpp"
#include "src/main/events.hpp"
#include "tests/unit/updates_fixture.hpp"

namespace {

using namespace updates_test;
namespace processes = platform::processes;

// What had happened already when a step ran.
struct Seen {
    int guard_releases = -1;
    std::size_t installs = 0;
    std::size_t relaunches = 0;
    bool engine_stopped = false;
};

struct Steps {
    std::mutex mutex;
    bool engine_stopped = false;
    std::optional<Seen> at_stop, at_install;
};

// The engine's input, whose close is the stop's first act.
class WatchedInput final : public processes::Input {
public:
    WatchedInput(std::shared_ptr<Steps> steps, std::function<Seen()> look)
        : steps_(std::move(steps)), look_(std::move(look)) {}
    Wrote write(std::span<const std::string_view>, processes::Deadline) override {
        return Wrote::all;
    }
    void wake() override {}
    void close() override {
        Seen seen = look_();
        std::lock_guard lock(steps_->mutex);
        steps_->at_stop = seen;
        steps_->engine_stopped = true;
    }

private:
    std::shared_ptr<Steps> steps_;
    std::function<Seen()> look_;
};

class WatchedUpdater final : public FakeUpdater {
public:
    WatchedUpdater(std::shared_ptr<Steps> steps, std::function<Seen()> look)
        : steps_(std::move(steps)), look_(std::move(look)) {}
    platform::Status install(const platform::Release& release, int package) override {
        Seen seen = look_();
        {
            std::lock_guard lock(steps_->mutex);
            seen.engine_stopped = steps_->engine_stopped;
            steps_->at_install = seen;
        }
        return FakeUpdater::install(release, package);
    }

private:
    std::shared_ptr<Steps> steps_;
    std::function<Seen()> look_;
};

TEST(ExitSteps, EngineStopThenGuardReleaseThenInstallAndRelaunch) {
    Rig rig;
    rig.enable();
    rig.fake.backend->set_executable(make_bundle(rig.dir.path() / "Applications"));
    auto steps = std::make_shared<Steps>();
    // Not a share of the backend: the updater and the engine record it keeps hold this.
    fake::FakeBackend* backend = rig.fake.backend.get();
    auto look = [backend, &rig] {
        return Seen{backend->guard_releases(), rig.updater->installs().size(),
                    backend->relaunches().size()};
    };
    auto updater = std::make_shared<WatchedUpdater>(steps, look);
    rig.updater = updater;
    backend->set_updater(std::shared_ptr<platform::Updater>(updater));
    rig.stage("1.42.0");
    rig.with_record([](varnex::updates::Updates& record) { record.restart = true; });

    auto engine = std::make_shared<varnex::engine::Engine>();
    engine->running.emplace(-1, std::make_shared<varnex::engine::StdinHandle>(
                                    std::make_unique<WatchedInput>(steps, look)));
    rig.app.manage(engine);
    LogCapture captured;

    varnex::on_run_event(rig.app, platform::RunEvent::Exit);

    std::lock_guard lock(steps->mutex);
    ASSERT_TRUE(steps->at_stop);
    EXPECT_EQ(steps->at_stop->guard_releases, 0);
    EXPECT_EQ(steps->at_stop->installs, 0u);
    EXPECT_EQ(steps->at_stop->relaunches, 0u);
    ASSERT_TRUE(steps->at_install);
    EXPECT_TRUE(steps->at_install->engine_stopped);
    EXPECT_EQ(steps->at_install->guard_releases, 1);
    EXPECT_EQ(steps->at_install->relaunches, 0u);
    EXPECT_EQ(backend->relaunches().size(), 1u);
    EXPECT_FALSE(engine->running.has_value());
}

}  // namespace
