// Install at exit, the failed-install record across runs, and the relaunch.
#include <thread>

#include "tests/unit/updates_fixture.hpp"

namespace {

using namespace updates_test;
using varnex::updates::at_exit;
using varnex::updates::Updates;

class UpdatesExit : public ::testing::Test {
protected:
    UpdatesExit() {
        rig.enable();
        rig.fake.backend->set_executable(executable);
    }
    fs::path record_file() const { return rig.updates_folder / "install-failed.json"; }

    Rig rig;
    fs::path executable = make_bundle(rig.dir.path() / "Applications");
    fs::path bundle = rig.dir.path() / "Applications" / "Varnex.app";
    LogCapture captured;
};

TEST_F(UpdatesExit, NothingStagedAndNoRestartDoesNothing) {
    at_exit(rig.app);
    EXPECT_TRUE(captured.raw().empty());
    EXPECT_TRUE(rig.updater->verified().empty());
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
    EXPECT_TRUE(rig.window->scripts().empty());
}

TEST_F(UpdatesExit, StagedReleaseIsInstalledWithoutReopening) {
    auto package = rig.stage("1.42.0");
    write_file(record_file(), R"({"version":"1.41.5"})");
    at_exit(rig.app);
    EXPECT_EQ(captured.lines(),
              (std::vector<LogLine>{info("installing 1.42.0"), info("installed 1.42.0")}));
    EXPECT_EQ(rig.updater->verified(), std::vector<fs::path>{package});
    EXPECT_EQ(rig.updater->installed(), std::vector<fs::path>{package});
    EXPECT_TRUE(names_in(rig.updates_folder).empty());  // package and record both gone
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
    EXPECT_FALSE(rig.with_record([](Updates& r) { return r.staged.has_value(); }));
}

TEST_F(UpdatesExit, FailedInstallIsRecordedAndThePackageKept) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string failure;
        std::size_t verifies, installs;
    };
    const Case cases[] = {
        {"tampered package", [&] { rig.updater->fail_verify("signature does not match"); },
         "signature does not match", 1, 0},
        {"install refused",
         [&] {
             rig.updater->fail_verify(std::nullopt);
             rig.updater->fail_install("bundle folder is busy");
         },
         "bundle folder is busy", 2, 1},
    };
    for (const auto& c : cases) {
        auto package = rig.stage("1.42.0");
        write_file(record_file(), R"({"version":"1.30.0","other":true})");
        c.arrange();
        at_exit(rig.app);
        EXPECT_EQ(captured.lines().back(), error("install failed: " + c.failure)) << c.name;
        EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})") << c.name;
        EXPECT_EQ(read_file(package), "package 1.42.0") << c.name;
        EXPECT_EQ(rig.updater->verified().size(), c.verifies) << c.name;
        EXPECT_EQ(rig.updater->installed().size(), c.installs) << c.name;
        EXPECT_EQ(names_in(rig.updates_folder),
                  (std::vector<std::string>{"1.42.0.update", "install-failed.json"}))
            << c.name;  // nothing left beside the record
    }
}

TEST_F(UpdatesExit, MissingPackageOrUpdaterFailsTheInstall) {
    rig.stage("1.42.0");
    fs::remove(rig.updates_folder / "1.42.0.update");
    at_exit(rig.app);
    EXPECT_EQ(captured.lines(), (std::vector<LogLine>{info("installing 1.42.0"),
                                                       error("install failed: No such file or directory")}));
    EXPECT_TRUE(rig.updater->verified().empty());

    rig.stage("1.42.0");
    rig.fake.backend->set_updater(platform::fail("updater not configured"));
    at_exit(rig.app);
    EXPECT_EQ(captured.lines().back(), error("install failed: updater not configured"));
    EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})");
}

TEST_F(UpdatesExit, RestartWithNothingStagedReopensTheBundle) {
    varnex::updates::update_restart_flag(rig.app);
    at_exit(rig.app);
    EXPECT_EQ(rig.fake.backend->relaunches(), std::vector<fs::path>{bundle});
    EXPECT_TRUE(captured.raw().empty());
}

TEST_F(UpdatesExit, RestartAfterAnInstallReopensTheBundle) {
    rig.stage("1.42.0");
    varnex::updates::update_restart_flag(rig.app);
    at_exit(rig.app);
    EXPECT_EQ(captured.lines().back(), info("installed 1.42.0"));
    EXPECT_EQ(rig.fake.backend->relaunches(), std::vector<fs::path>{bundle});
}

TEST_F(UpdatesExit, RestartWithdrawnByTheCloseDoesNotReopen) {
    varnex::updates::update_restart_flag(rig.app);
    varnex::updates::stays_open(rig.app);
    at_exit(rig.app);
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
}

TEST_F(UpdatesExit, RestartThatCannotOpenTheAppIsLogged) {
    varnex::updates::update_restart_flag(rig.app);
    rig.fake.backend->set_executable(rig.dir.path() / "bin" / "varnex");
    at_exit(rig.app);
    rig.fake.backend->set_executable(std::nullopt);
    at_exit(rig.app);
    rig.fake.backend->set_executable(executable);
    rig.fake.backend->fail_relaunch("exec format error");
    at_exit(rig.app);
    EXPECT_EQ(captured.lines(),
              (std::vector<LogLine>{error("could not open the app again: no application bundle to open"),
                                    error("could not open the app again: no application bundle to open"),
                                    error("could not open the app again: exec format error")}));
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
}

TEST_F(UpdatesExit, DownloadStillRunningAtExitIsNotInstalled) {
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    rig.updater->download_gate.close();
    std::thread downloading([&] { EXPECT_TRUE(varnex::updates::update_download(rig.app).ok()); });
    ASSERT_TRUE(rig.updater->download_gate.wait_arrivals(1));
    at_exit(rig.app);
    rig.updater->download_gate.open();
    downloading.join();
    EXPECT_TRUE(rig.updater->installed().empty());
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("1.42.0 downloaded and verified")});
}

// Run 1 fails to install 1.42.0; run 2 cleans up, finds 1.42.0 again and tells the page the
// install failed; a later exit succeeds and forgets the failure.
TEST(UpdatesAcrossRuns, FailedInstallIsReportedOnceTheSameVersionIsStagedAgain) {
    TempDir home;
    auto cache = home.path() / "cache";
    auto settings = home.path() / ".varnex" / "settings.json";
    auto executable = make_bundle(home.path() / "Applications");
    auto run = [&](const std::function<void(Rig&)>& body) {
        Rig rig;
        rig.fake.backend->set_cache(cache);
        rig.fake.backend->set_executable(executable);
        auto rounds = std::make_shared<Rounds>();
        varnex::updates::start(rig.app, settings, [rounds] { rounds->rest(); });
        ASSERT_TRUE(rounds->wait_rests(1));
        body(rig);
    };
    LogCapture captured;

    run([&](Rig& rig) {
        rig.updater->offer(release("1.42.0"));  // after the first check: found by hand
        varnex::updates::update_check(rig.app, true);
        EXPECT_EQ(rig.state().find("installFailed"), std::string::npos);
        rig.updater->fail_verify("signature does not match");
        at_exit(rig.app);
    });
    EXPECT_EQ(names_in(cache / "updates"),
              (std::vector<std::string>{"1.42.0.update", "install-failed.json"}));

    run([&](Rig& rig) {
        EXPECT_EQ(names_in(cache / "updates"), std::vector<std::string>{"install-failed.json"});
        rig.updater->offer(release("1.42.0"));
        varnex::updates::update_check(rig.app, true);
        auto last = rig.events().back();
        EXPECT_EQ(last["status"], "ready");
        EXPECT_TRUE(last.value("installFailed", false));
        at_exit(rig.app);
    });
    EXPECT_TRUE(names_in(cache / "updates").empty());
    EXPECT_EQ(captured.lines().back(), info("installed 1.42.0"));
}

}  // namespace
