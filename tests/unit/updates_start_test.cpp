// Start-up: whether updates can work at all, the clean-up of the updates folder, and the
// background rounds (a worker per check, a timer on the fake's manual clock between them).
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/unit/updates_fixture.hpp"

namespace {

using namespace updates_test;
using varnex::updates::Updates;

TEST(UpdatesBundleOf, NeedsContentsMacOSInsideAnAppFolder) {
    TempDir dir;
    const auto& root = dir.path();
    make_bundle(root, "Varnex.app");
    write_file(root / "Lower.app" / "contents" / "MacOS" / "varnex", "");
    write_file(root / "Flat.app" / "MacOS" / "varnex", "");
    make_bundle(root, "Upper.App");
    make_bundle(root, "Plural.apps");
    make_bundle(root, "Varnex");
    make_bundle(root, ".app");
    struct Case {
        fs::path executable;
        std::optional<fs::path> bundle;
    };
    const Case cases[] = {
        {root / "Varnex.app/Contents/MacOS/varnex", root / "Varnex.app"},
        {root / "Gone.app/Contents/MacOS/varnex", std::nullopt},  // no such folders
        {root / "Lower.app/contents/MacOS/varnex", std::nullopt},
        {root / "Flat.app/MacOS/varnex", std::nullopt},
        {root / "Upper.App/Contents/MacOS/varnex", std::nullopt},
        {root / "Plural.apps/Contents/MacOS/varnex", std::nullopt},
        {root / "Varnex/Contents/MacOS/varnex", std::nullopt},
        {root / ".app/Contents/MacOS/varnex", std::nullopt},
        {"varnex", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnex::updates::bundle_of(c.executable), c.bundle) << c.executable;
}

TEST(UpdatesReplaceable, TranslocatedOrUnwritableParentIsRefused) {
    std::vector<fs::path> asked;
    auto writable = [&](const fs::path& folder) {
        asked.push_back(folder);
        return true;
    };
    auto unwritable = [&](const fs::path& folder) {
        asked.push_back(folder);
        return false;
    };
    using varnex::updates::replaceable;
    EXPECT_TRUE(replaceable("/Applications/Varnex.app", writable));
    EXPECT_EQ(asked, std::vector<fs::path>{"/Applications"});
    EXPECT_FALSE(replaceable("/Applications/Varnex.app", unwritable));
    EXPECT_FALSE(replaceable("/private/var/folders/x/AppTranslocation/ABC/d/Varnex.app", writable));
    EXPECT_TRUE(replaceable("/Users/a/AppTranslocationX/Varnex.app", writable));
    EXPECT_TRUE(replaceable("/Users/a/apptranslocation/Varnex.app", writable));
    EXPECT_FALSE(replaceable("Varnex.app", writable));  // no parent folder
}

class UpdatesStart : public ::testing::Test {
protected:
    Rig rig;
    LogCapture captured;

    void start() { varnex::updates::start(rig.app, rig.settings_file); }
    // Moves the clock on and waits for the check that a round started then, if any.
    void advance(std::chrono::milliseconds by) {
        rig.fake.backend->advance(by);
        rig.fake.backend->wait_workers();
    }
    bool enabled() {
        return rig.with_record([](Updates& r) { return r.folders.has_value(); });
    }
};

TEST_F(UpdatesStart, OffWithoutAPackagedExecutable) {
    start();  // no executable path at all
    rig.fake.backend->set_executable(rig.dir.path() / "bin" / "varnex");
    start();
    EXPECT_EQ(captured.lines(), (std::vector<LogLine>{info("off, not a packaged app"),
                                                      info("off, not a packaged app")}));
    EXPECT_FALSE(enabled());
    EXPECT_EQ(rig.state(), R"({"status":"off"})");
}

TEST_F(UpdatesStart, TranslocatedBundleIsBlocked) {
    auto executable = make_bundle(rig.dir.path() / "AppTranslocation" / "1F2E");
    rig.fake.backend->set_executable(executable);
    start();
    auto bundle = rig.dir.path() / "AppTranslocation" / "1F2E" / "Varnex.app";
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("cannot replace " + bundle.string())});
    EXPECT_FALSE(enabled());
    EXPECT_EQ(rig.state(), R"({"status":"blocked"})");
    varnex::updates::update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), 0);
}

TEST_F(UpdatesStart, ReadOnlyParentIsBlocked) {
    auto parent = rig.dir.path() / "ro";
    auto executable = make_bundle(parent);
    ASSERT_EQ(::chmod(rig.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);
    rig.fake.backend->set_executable(executable);
    // access(W_OK) lets root write anywhere, so start-up runs as an ordinary user in a child.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        start();
        ::_exit(rig.state() == R"({"status":"blocked"})" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(parent.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "start-up did not block";
    EXPECT_EQ(captured.lines(),
              std::vector<LogLine>{info("cannot replace " + (parent / "Varnex.app").string())});
}

TEST_F(UpdatesStart, OffWithoutACacheFolder) {
    rig.fake.backend->set_executable(make_bundle(rig.dir.path() / "Applications"));
    rig.fake.backend->set_cache(platform::fail("XDG cache unknown"));
    start();
    EXPECT_EQ(captured.lines(),
              std::vector<LogLine>{info("off, no cache folder: XDG cache unknown")});
    EXPECT_EQ(rig.state(), R"({"status":"off"})");
}

TEST_F(UpdatesStart, EnabledCleansTheFolderAndChecksAtOnceThenAfterEachRest) {
    rig.fake.backend->set_executable(make_bundle(rig.dir.path() / "Applications"));
    for (auto name : {"1.40.0.update", ".download-x1y2z3", "notes.txt", "install-failed.json"})
        write_file(rig.updates_folder / name, "old");
    write_file(rig.updates_folder / "sub" / "inner", "kept");

    start();
    rig.fake.backend->wait_workers();
    EXPECT_EQ(names_in(rig.updates_folder),
              (std::vector<std::string>{"install-failed.json", "sub"}));
    EXPECT_TRUE(fs::exists(rig.updates_folder / "sub" / "inner"));
    EXPECT_EQ(rig.updater->checks(), 1);
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("nothing newer")});
    EXPECT_EQ(rig.statuses(), std::vector<std::string>{"none"});  // told at the end, not at start
    EXPECT_TRUE(rig.events().at(0).contains("checked"));

    // The next check comes a whole day after the first one ended, on a worker of its own. The
    // day by its literal: a changed interval fails here.
    EXPECT_EQ(rig.fake.backend->workers_started(), std::vector<std::string>{"update check"});
    advance(86'400s - 1ms);
    EXPECT_EQ(rig.updater->checks(), 1);
    advance(1ms);
    EXPECT_EQ(rig.updater->checks(), 2);
    EXPECT_EQ(rig.statuses().size(), 2u);
    EXPECT_EQ(rig.fake.backend->workers_started(),
              (std::vector<std::string>{"update check", "update check"}));
    advance(varnex::updates::check_interval);
    EXPECT_EQ(rig.updater->checks(), 3);
}

// Without a thread for a round's check, the next round tries again; by hand checks still work.
TEST_F(UpdatesStart, ARoundWithoutAThreadTriesAgainAtTheNext) {
    rig.fake.backend->set_executable(make_bundle(rig.dir.path() / "Applications"));
    rig.fake.backend->refuse_workers(true);
    start();
    EXPECT_TRUE(enabled());
    EXPECT_EQ(rig.updater->checks(), 0);
    varnex::updates::update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), 1);

    rig.fake.backend->refuse_workers(false);
    advance(varnex::updates::check_interval);
    EXPECT_EQ(rig.updater->checks(), 2);
}

// The rounds hold the application only while a check runs: between checks nothing keeps it.
TEST_F(UpdatesStart, BetweenChecksTheRoundsDoNotKeepTheApplication) {
    std::weak_ptr<fake::FakeBackend> watch;
    {
        Rig other;
        watch = other.fake.backend;
        other.fake.backend->set_executable(make_bundle(other.dir.path() / "Applications"));
        varnex::updates::start(other.app, other.settings_file);
        other.fake.backend->wait_workers();
        EXPECT_EQ(other.updater->checks(), 1);
        EXPECT_EQ(other.fake.backend->timers(), 1u);
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(UpdatesStart, BackgroundCheckInModeNeverIsSilentButReleasesTheTurn) {
    rig.fake.backend->set_executable(make_bundle(rig.dir.path() / "Applications"));
    rig.mode("never");
    rig.updater->offer(release("1.42.0"));
    start();
    rig.fake.backend->wait_workers();
    EXPECT_EQ(rig.updater->checks(), 0);
    EXPECT_TRUE(captured.lines().empty());
    EXPECT_EQ(rig.statuses(), std::vector<std::string>{"none"});
    EXPECT_FALSE(rig.events().at(0).contains("checked"));

    // By hand, mode never finds and reports the release, without downloading it.
    varnex::updates::update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), 1);
    EXPECT_EQ(rig.updater->downloads(), 0);
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("1.42.0 available")});
    EXPECT_EQ(rig.statuses().back(), "available");
}

}  // namespace
