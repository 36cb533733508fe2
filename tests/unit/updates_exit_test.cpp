// Install at exit, the failed-install record across runs, and the relaunch.
#include <sys/stat.h>

#include <atomic>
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
    EXPECT_TRUE(rig.updater->installs().empty());
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
    EXPECT_TRUE(rig.window->scripts().empty());
}

TEST_F(UpdatesExit, StagedReleaseIsInstalledWithoutReopening) {
    auto package = rig.stage("1.42.0");
    write_file(record_file(), R"({"version":"1.41.5"})");
    at_exit(rig.app);
    EXPECT_EQ(captured.lines(),
              (std::vector<LogLine>{info("installing 1.42.0"), info("installed 1.42.0")}));
    EXPECT_EQ(rig.updater->installs(), std::vector<std::string>{"package 1.42.0"});
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(names_in(rig.updates_folder).empty());  // package and record both gone
    EXPECT_TRUE(rig.fake.backend->relaunches().empty());
    EXPECT_FALSE(rig.with_record([](Updates& r) { return r.staged.has_value(); }));
}

TEST_F(UpdatesExit, FailedInstallIsRecordedAndThePackageKept) {
    auto package = rig.stage("1.42.0");
    write_file(record_file(), R"({"version":"1.30.0","other":true})");
    rig.updater->fail_install("the package does not match its signature");
    at_exit(rig.app);
    EXPECT_EQ(
        captured.lines(),
        (std::vector<LogLine>{info("installing 1.42.0"),
                              error("install failed: the package does not match its signature")}));
    EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})");
    EXPECT_EQ(read_file(package), "package 1.42.0");
    EXPECT_EQ(names_in(rig.updates_folder),
              (std::vector<std::string>{"1.42.0.update", "install-failed.json"}));  // no temporary
}

// Whatever ends an install, an exception too, it is a failed install: the line, the record, the
// package kept for the next start-up to delete.
TEST_F(UpdatesExit, InstallThatThrowsIsAFailedInstall) {
    auto package = rig.stage("1.42.0");
    rig.updater->throw_on_install(true);
    at_exit(rig.app);
    EXPECT_EQ(captured.lines(),
              (std::vector<LogLine>{
                  info("installing 1.42.0"),
                  error("install failed: the install stopped: basic_string: construction from "
                        "null")}));
    EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})");
    EXPECT_EQ(read_file(package), "package 1.42.0");
}

// A bundle of another version is the release's lasting fault: the record says so beside the
// version older copies read; any other failure keeps the record as they wrote it.
TEST_F(UpdatesExit, BundleOfAnotherVersionIsRecordedAsRefused) {
    rig.stage("1.43.0");
    rig.updater->fail_install("the package holds version 1.42.0, not the release's 1.43.0",
                              platform::ErrorKind::other_version);
    at_exit(rig.app);
    EXPECT_EQ(captured.lines().back(),
              error("install failed: the package holds version 1.42.0, not the release's 1.43.0"));
    EXPECT_EQ(read_file(record_file()), R"({"refused":true,"version":"1.43.0"})");
}

// The record is written through an exclusive temporary renamed over it: a link planted at the
// record's name or at a likely temporary name is replaced or ignored, never written through.
TEST_F(UpdatesExit, FailedInstallRecordIsNotWrittenThroughPlantedLinks) {
    rig.stage("1.42.0");
    auto victim = rig.dir.path() / "victim";
    write_file(victim, "precious");
    fs::create_symlink(victim, record_file());
    fs::create_symlink(victim, rig.updates_folder / "install-failed.json.new");
    rig.updater->fail_install("refused");
    at_exit(rig.app);
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(record_file()));
    EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})");
}

// The staged file is opened once, without following a link and without blocking; anything but a
// regular file fails the install with a clear line, and the updater is never handed it.
TEST_F(UpdatesExit, StagedFileThatIsNotARegularFileFailsTheInstall) {
    const fs::path staged = rig.updates_folder / "1.42.0.update";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string failure;
    } cases[] = {
        {"missing", [] {}, staged.string() + ": No such file or directory"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(staged.c_str(), 0600), 0); },
         staged.string() + ": not a regular file"},
        {"folder", [&] { fs::create_directory(staged); }, staged.string() + ": not a regular file"},
        {"symlink to a package",
         [&] {
             write_file(rig.dir.path() / "elsewhere", "package 1.42.0");
             fs::create_symlink(rig.dir.path() / "elsewhere", staged);
         },
         staged.string() + ": is a symbolic link"},
        {"device", [&] { fs::create_symlink("/dev/zero", staged); },
         staged.string() + ": is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.stage("1.42.0");
        fs::remove_all(staged);
        c.plant();
        std::atomic<bool> done{false};
        std::thread exit([&] {
            at_exit(rig.app);
            done = true;
        });
        // A FIFO opened for reading would wait for a writer for ever: give it one, late, so a
        // regression fails here instead of hanging the run.
        for (auto deadline = std::chrono::steady_clock::now() + patience;
             !done && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(1ms);
        if (!done) {
            ADD_FAILURE() << "the exit hangs on the staged file";
            int writer = ::open(staged.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        exit.join();
        EXPECT_EQ(captured.lines().back(), error("install failed: " + c.failure));
        EXPECT_TRUE(rig.updater->installs().empty());
        EXPECT_EQ(read_file(record_file()), R"({"version":"1.42.0"})");
        fs::remove_all(staged);
    }

    rig.stage("1.42.0");
    rig.fake.backend->set_updater(platform::fail("updater not configured"));
    at_exit(rig.app);
    EXPECT_EQ(captured.lines().back(), error("install failed: updater not configured"));
}

// Files are read with the update lock let go: a settings read that blocks (a FIFO) holds up its
// own caller, never the exit.
TEST_F(UpdatesExit, ExitIsNotHeldUpByASettingsReadThatBlocks) {
    struct Case {
        const char* name;
        std::function<void()> reader;
    } cases[] = {
        {"update_state", [&] { (void)rig.state(); }},
        {"a check taking the turn", [&] { varnex::updates::update_check(rig.app, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.stage("1.42.0");
        fs::create_directories(rig.settings_file.parent_path());
        ASSERT_EQ(::mkfifo(rig.settings_file.c_str(), 0600), 0);
        std::atomic<bool> read{false};
        std::thread reading([&] {
            c.reader();
            read = true;
        });
        // Once a writer can open the FIFO, the reader has it open and waits for its bytes. A
        // reader that refuses FIFOs never waits; then the exit simply runs after it.
        int writer = -1;
        for (auto deadline = std::chrono::steady_clock::now() + patience;
             writer < 0 && !read && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(1ms))
            writer = ::open(rig.settings_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        at_exit(rig.app, 10s);
        EXPECT_EQ(captured.lines().back(), info("installed 1.42.0"));
        if (writer >= 0) ::close(writer);
        // Every later read of the FIFO (a check tells the page, which reads it again) gets a
        // writer that leaves at once, so the reader ends.
        for (auto deadline = std::chrono::steady_clock::now() + patience;
             !read && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(1ms)) {
            int next = ::open(rig.settings_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (next >= 0) ::close(next);
        }
        reading.join();
        fs::remove(rig.settings_file);
    }
}

TEST_F(UpdatesExit, ExitGivesUpOnARecordThatStaysLocked) {
    auto package = rig.stage("1.42.0");
    {
        auto held = varnex::updates::updates(rig.app);
        std::thread exit([&] { at_exit(rig.app, 50ms); });
        exit.join();
    }
    EXPECT_EQ(
        captured.lines(),
        std::vector<LogLine>{error("the update record stayed locked at exit; nothing installed")});
    EXPECT_TRUE(rig.updater->installs().empty());
    EXPECT_TRUE(fs::exists(package));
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
    EXPECT_EQ(
        captured.lines(),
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
    EXPECT_TRUE(rig.updater->installs().empty());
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
        varnex::updates::start(rig.app, settings);
        rig.fake.backend->wait_workers();  // the first round's check
        body(rig);
    };
    LogCapture captured;

    run([&](Rig& rig) {
        rig.updater->offer(release("1.42.0"));  // after the first check: found by hand
        varnex::updates::update_check(rig.app, true);
        EXPECT_EQ(rig.state().find("installFailed"), std::string::npos);
        rig.updater->fail_install("signature does not match");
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
