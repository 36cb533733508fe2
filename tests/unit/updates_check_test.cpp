// Checks by mode, downloads and staging, and the single turn between them.
#include <atomic>
#include <thread>

#include "tests/unit/updates_fixture.hpp"

namespace {

using namespace updates_test;
using varnex::updates::update_check;
using varnex::updates::update_download;
using varnex::updates::Updates;

// The tests drive the service through the app and then look from four sides: the record, the
// updates folder, the log lines and the events sent to the page. The constructor's body runs after
// both members exist, so whatever enable() logged would be captured too; the tests that compare
// all lines count on it logging nothing.
class UpdatesCheck : public ::testing::Test {
protected:
    UpdatesCheck() { rig.enable(); }

    // Copies the version out inside the callback, so a test compares its own string and keeps no
    // reference into the record.
    std::optional<std::string> available() {
        return rig.with_record([](Updates& r) {
            return r.available ? std::optional(r.available->version) : std::nullopt;
        });
    }
    std::optional<std::string> staged() {
        return rig.with_record([](Updates& r) {
            return r.staged ? std::optional(r.staged->update.version) : std::nullopt;
        });
    }
    // True when nobody holds the turn. Most tests end with it, because a turn that is not given
    // back would refuse every later check and download.
    bool idle() {
        return rig.with_record([](Updates& r) { return !r.busy && !r.downloading; });
    }

    Rig rig;
    LogCapture captured;
};

// No mode is set here, so this is also the test of the default: one automatic check carries the
// release through to staged, and it is no longer listed as available.
TEST_F(UpdatesCheck, InstallModeStagesTheReleaseBeforeTheCheckReturns) {
    rig.updater->offer(release("1.42.0", "faster"));
    update_check(rig.app, false);

    auto package = rig.updates_folder / "1.42.0.update";
    EXPECT_EQ(staged(), "1.42.0");
    EXPECT_EQ(available(), std::nullopt);
    EXPECT_EQ(read_file(package), "package 1.42.0");
    EXPECT_EQ(names_in(rig.updates_folder), std::vector<std::string>{"1.42.0.update"});  // no temp
    // The updater is given the updates folder itself to write in, so the temporary file gets its
    // final name without leaving that folder.
    EXPECT_EQ(rig.updater->download_folders(), std::vector<fs::path>{rig.updates_folder});
    EXPECT_EQ(rig.with_record([](Updates& r) { return r.staged->file; }), package);
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("1.42.0 downloaded and verified")});
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"downloading", "ready"}));
    auto last = rig.events().back();
    EXPECT_EQ(last["version"], "1.42.0");
    EXPECT_EQ(last["notes"], "faster");
    EXPECT_TRUE(last.contains("checked"));
    // After a good check the flag is left out, not sent as false, so the test is for the key and
    // not for its value.
    EXPECT_FALSE(last.contains("checkFailed"));
    EXPECT_TRUE(idle());
}

// In this mode the check stops at "available" and fetches nothing. The download is a separate step
// that the page starts, and it ends in the same state as mode install: staged set, available
// empty.
TEST_F(UpdatesCheck, NotifyModeReportsAndThePageDownloads) {
    rig.mode("notify");
    rig.updater->offer(release("1.42.0"));
    update_check(rig.app, false);
    EXPECT_EQ(available(), "1.42.0");
    EXPECT_EQ(rig.updater->downloads(), 0);
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{info("1.42.0 available")});
    EXPECT_EQ(rig.statuses(), std::vector<std::string>{"available"});

    EXPECT_TRUE(update_download(rig.app).ok());
    EXPECT_EQ(staged(), "1.42.0");
    EXPECT_EQ(available(), std::nullopt);
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"available", "downloading", "ready"}));
    EXPECT_EQ(captured.lines().back(), info("1.42.0 downloaded and verified"));
    EXPECT_TRUE(idle());
}

// The release is planted in the record because with these settings no check would find it. Both
// settings restrain automatic work; a download the page asks for goes ahead regardless.
TEST_F(UpdatesCheck, PageDownloadIgnoresOfflineAndNever) {
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    rig.settings(R"({"app.updates": "never", "app.onlineServices": "off"})");
    EXPECT_TRUE(update_download(rig.app).ok());
    EXPECT_EQ(staged(), "1.42.0");
}

// Being asked by hand makes no difference here. The updater is not reached, so no check time is
// recorded, yet each attempt still sends the page a status with the offline flag, so it is not
// left waiting.
TEST_F(UpdatesCheck, OfflineStopsEveryCheckBeforeTheUpdater) {
    rig.settings(R"({"app.onlineServices": "off"})");
    rig.updater->offer(release("1.42.0"));
    update_check(rig.app, false);
    update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), 0);
    EXPECT_EQ(captured.lines(), (std::vector<LogLine>{info("off, online services are disabled"),
                                                      info("off, online services are disabled")}));
    EXPECT_FALSE(rig.with_record([](Updates& r) { return r.checked.has_value(); }));
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"none", "none"}));
    EXPECT_TRUE(rig.events().back()["offline"].get<bool>());
    EXPECT_TRUE(idle());
}

TEST_F(UpdatesCheck, FailedCheckKeepsWhatWasKnown) {
    rig.mode("notify");
    rig.updater->offer(release("1.42.0"));
    // Answers are used up one per check: the release for the first, this failure for the second.
    // The third check finds none left, which the fake reports as nothing newer.
    rig.updater->answer(platform::fail("manifest unreachable"));
    update_check(rig.app, true);
    update_check(rig.app, true);
    EXPECT_EQ(captured.lines().back(), error("check failed: manifest unreachable"));
    EXPECT_EQ(available(), "1.42.0");
    auto last = rig.events().back();
    EXPECT_EQ(last["status"], "available");
    EXPECT_TRUE(last["checkFailed"].get<bool>());

    // The next good check clears the flag; "nothing newer" keeps the earlier release.
    update_check(rig.app, true);
    EXPECT_EQ(captured.lines().back(), info("nothing newer"));
    EXPECT_EQ(available(), "1.42.0");
    EXPECT_FALSE(rig.events().back().contains("checkFailed"));
}

// The failure comes before any check could be made, and still counts as one: it is logged, flagged
// and given a time.
TEST_F(UpdatesCheck, NoUpdaterIsAFailedCheck) {
    rig.fake.backend->set_updater(platform::fail("updater not configured"));
    update_check(rig.app, true);
    EXPECT_EQ(captured.lines(),
              std::vector<LogLine>{error("check failed: updater not configured")});
    // Only the start of the state is compared, because the time that follows "checked" differs
    // from run to run. A search from the end limited to position 0 gives 0 only when the text
    // begins with this prefix.
    EXPECT_EQ(rig.state().rfind(R"({"checkFailed":true,"checked":)", 0), 0u) << rig.state();
}

// Each check gets its own offer of the same version. The first stages it, and the second compares
// it with the staged one and stops, so there is one download for two checks.
TEST_F(UpdatesCheck, SameVersionAsStagedIsNothingNewer) {
    rig.updater->offer(release("1.42.0"));
    rig.updater->offer(release("1.42.0"));
    update_check(rig.app, false);
    update_check(rig.app, false);
    EXPECT_EQ(rig.updater->downloads(), 1);
    EXPECT_EQ(captured.lines().back(), info("nothing newer"));
    EXPECT_EQ(rig.statuses().back(), "ready");
}

// The last install refused this version's bundle as another version: checks leave it available
// instead of fetching the same bundle again (in mode install, by hand too); a newer release, a
// plain failed install or the page's own download go ahead as usual.
TEST_F(UpdatesCheck, ReleaseRefusedAtTheLastInstallIsNotDownloadedAgain) {
    const auto record = rig.updates_folder / "install-failed.json";
    write_file(record, R"({"refused":true,"version":"1.42.0"})");
    // Both rounds meet the same record on disk, so the by-hand check shows that the mark is
    // neither used up by the first check nor overridden by a person asking.
    for (bool by_hand : {false, true}) {
        rig.updater->offer(release("1.42.0"));
        update_check(rig.app, by_hand);
        EXPECT_EQ(rig.updater->downloads(), 0);
        EXPECT_EQ(available(), "1.42.0");
        EXPECT_EQ(captured.lines().back(),
                  info("1.42.0 available, not downloaded again: its package held another version"));
        EXPECT_EQ(rig.statuses().back(), "available");
    }
    EXPECT_TRUE(idle());

    // The mark holds back checks only. The page's download does not consult it, and this is the
    // first download of the test.
    EXPECT_TRUE(update_download(rig.app).ok());  // the page asked
    EXPECT_EQ(staged(), "1.42.0");

    rig.updater->offer(release("1.43.0"));
    update_check(rig.app, false);
    EXPECT_EQ(staged(), "1.43.0");
    // One download came from the page and one from 1.43.0, whose version does not match the mark.
    // The two checks in the loop added none.
    EXPECT_EQ(rig.updater->downloads(), 2);

    // Without the mark, as older copies write the record, the release comes down again.
    write_file(record, R"({"version":"1.44.0"})");
    rig.updater->offer(release("1.44.0"));
    update_check(rig.app, false);
    EXPECT_EQ(staged(), "1.44.0");
}

// The older package is removed once the newer one is staged, so the folder holds one package at a
// time.
TEST_F(UpdatesCheck, NewerReleaseReplacesTheStagedOne) {
    auto older = rig.stage("1.42.0");
    rig.updater->offer(release("1.43.0"));
    update_check(rig.app, false);
    EXPECT_EQ(staged(), "1.43.0");
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(names_in(rig.updates_folder), std::vector<std::string>{"1.43.0.update"});
    // While the newer one downloads, the page still sees the older one ready.
    auto events = rig.events();
    // Two events, not three: the start of the download is reported as "ready" with the old
    // version, since that one can still be installed, and the end as "ready" with the new one.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["status"], "ready");
    EXPECT_EQ(events[0]["version"], "1.42.0");
    EXPECT_EQ(events[1]["version"], "1.43.0");
}

// A release the check tried to fetch by itself is forgotten when the download fails, unlike one
// the page asked for, which stays available. The package staged earlier is untouched, so both
// events still say "ready".
TEST_F(UpdatesCheck, FailedAutomaticDownloadDropsTheRelease) {
    rig.stage("1.42.0");
    rig.updater->offer(release("1.43.0"));
    rig.updater->fail_downloads("connection reset");
    update_check(rig.app, false);
    EXPECT_EQ(captured.lines(), std::vector<LogLine>{error("download refused: connection reset")});
    EXPECT_EQ(available(), std::nullopt);
    EXPECT_EQ(staged(), "1.42.0");
    EXPECT_TRUE(fs::exists(rig.updates_folder / "1.42.0.update"));
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"ready", "ready"}));
    EXPECT_TRUE(idle());
}

// The page has to be able to offer the same release again, so it goes back from "downloading" to
// "available", and the error returned carries the same text as the log line.
TEST_F(UpdatesCheck, FailedPageDownloadKeepsTheReleaseAndGivesTheText) {
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    rig.updater->fail_downloads("signature does not match");
    auto result = update_download(rig.app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "download refused: signature does not match");
    EXPECT_EQ(captured.lines(),
              std::vector<LogLine>{error("download refused: signature does not match")});
    EXPECT_EQ(available(), "1.42.0");
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"downloading", "available"}));
    EXPECT_TRUE(idle());

    rig.updater->fail_downloads(std::nullopt);  // and the page may try again
    EXPECT_TRUE(update_download(rig.app).ok());
    EXPECT_EQ(staged(), "1.42.0");
}

TEST_F(UpdatesCheck, DownloadThatCannotBeStoredIsNotKept) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string version;
        int downloads;
    };
    // The first case makes a folder named 1.42.0.update with a file in it, which a rename cannot
    // replace. That folder stays for the rest of the test, so the second case needs another
    // version, 1.42.1, to get as far as its own fault.
    const Case cases[] = {
        // The temporary file cannot take the final name: a folder holds it.
        {"target is a folder", [&] { write_file(rig.updates_folder / "1.42.0.update" / "x", ""); },
         "1.42.0", 1},
        // The updater's own temporary file cannot be written: read-only or full.
        {"folder refuses the file", [&] { rig.updater->fail_download_storage(EROFS); }, "1.42.1",
         1},
    };
    for (const auto& c : cases) {
        c.arrange();
        rig.with_record([&](Updates& r) { r.available = release(c.version); });
        // The cases share one updater, whose count goes on rising, so each case is measured by the
        // difference. Both faults strike after the updater was asked, hence one download each.
        int before = rig.updater->downloads();
        auto result = update_download(rig.app);
        ASSERT_FALSE(result.ok()) << c.name;
        // The fault lies with this machine's disk and not with the release, which is what the
        // local kind tells the caller.
        EXPECT_EQ(result.error().kind, platform::ErrorKind::local) << result.error().message;
        EXPECT_EQ(result.error().message.rfind("download not kept: ", 0), 0u)
            << result.error().message;
        // Something must follow the prefix: an error without its reason would be of no use in the
        // log. The exact text is compared only for the last case, below the loop.
        EXPECT_GT(result.error().message.size(), std::string("download not kept: ").size());
        EXPECT_EQ(rig.updater->downloads() - before, c.downloads) << c.name;
        EXPECT_EQ(staged(), std::nullopt) << c.name;
        EXPECT_EQ(available(), c.version) << c.name;
        EXPECT_EQ(captured.lines().back(), error(result.error().message)) << c.name;
    }
    EXPECT_EQ(captured.lines().back(),
              error("download not kept: cannot write the package: Read-only file system"));
    // No temporary file left behind, nothing written outside the updates folder.
    EXPECT_EQ(names_in(rig.updates_folder), std::vector<std::string>{"1.42.0.update"});
    // The cache folder is the one entry in the scratch folder, so nothing was written beside it.
    EXPECT_EQ(names_in(rig.dir.path()), (std::vector<std::string>{"cache"}));
}

// Whatever ends a download, an exception too, the turn comes back: later checks still run.
TEST_F(UpdatesCheck, DownloadThatThrowsGivesTheTurnBack) {
    rig.updater->throw_on_download(true);
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    auto result = update_download(rig.app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "download not kept: std::bad_alloc");
    EXPECT_TRUE(idle());

    // The same exception now passes through a check, which reports it under its own prefix, "check
    // failed", instead of "download not kept".
    rig.updater->offer(release("1.42.0"));  // mode install: the check downloads at once
    update_check(rig.app, false);
    EXPECT_EQ(captured.lines().back(), error("check failed: std::bad_alloc"));
    EXPECT_TRUE(idle());

    rig.updater->throw_on_download(false);
    // A check that is refused the turn does not reach the updater, so a count that rises by one
    // proves the turn was free.
    int before = rig.updater->checks();
    update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), before + 1);
}

TEST_F(UpdatesCheck, UpdatesFolderThatCannotBeMadeIsNotKept) {
    // A plain file stands where a folder is needed, so nothing can be created beneath it. The
    // failure comes before the updater is asked, and the download count stays at 0.
    write_file(rig.cache, "a file where the cache folder should be");
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    auto result = update_download(rig.app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, platform::ErrorKind::local) << result.error().message;
    EXPECT_EQ(result.error().message.rfind("download not kept: ", 0), 0u) << result.error().message;
    EXPECT_EQ(rig.updater->downloads(), 0);
}

// The kind says which of the two texts a failed download gives, so a caller decides by the kind
// and the page reads the text; the updater's own faults keep theirs through the service.
TEST_F(UpdatesCheck, EachDownloadFaultGivesItsKind) {
    using platform::ErrorKind;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ErrorKind kind;
        std::string message;
        // Only the case about file names gives its own version; the others leave this default, and
        // the check on the download count below tells them apart by it.
        std::string version = "1.42.0";
    };
    const Case cases[] = {
        {"a refused release", [&] { rig.updater->fail_downloads("signature does not match"); },
         ErrorKind::other, "download refused: signature does not match"},
        // The release named itself so; nothing is asked of the updater.
        {"a version that is not a file name", [] {}, ErrorKind::other,
         R"(download refused: the version "../../1.42.0" is not a file name)", "../../1.42.0"},
        {"a folder that refuses the file", [&] { rig.updater->fail_download_storage(ENOSPC); },
         ErrorKind::local, "download not kept: cannot write the package: No space left on device"},
        {"an allocation that fails", [&] { rig.updater->throw_on_download(true); },
         ErrorKind::local, "download not kept: std::bad_alloc"},
    };
    for (const auto& c : cases) {
        // Clears all three faults before each case arranges its own, so that one left over from
        // the case before cannot give the wrong message.
        rig.updater->fail_downloads(std::nullopt);
        rig.updater->fail_download_storage(0);
        rig.updater->throw_on_download(false);
        c.arrange();
        rig.with_record([&](Updates& r) { r.available = release(c.version); });
        const int before = rig.updater->downloads();
        auto result = update_download(rig.app);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(available(), c.version) << c.name;  // the page may try again
        // The version becomes part of a path, and "../../1.42.0" would lead out of the updates
        // folder. It has to be refused before the updater is given anything to fetch, so the count
        // must not move.
        if (c.version != "1.42.0") {
            EXPECT_EQ(rig.updater->downloads(), before) << c.name;
        }
    }
    EXPECT_EQ(names_in(rig.dir.path()), (std::vector<std::string>{"cache"}));
    // The helper must hand back the kind it was given, since callers decide by the kind and not by
    // the text.
    for (auto kind : {ErrorKind::other, ErrorKind::local})
        EXPECT_EQ(varnex::updates::download_failure(kind, "x").kind, kind);
}

// With no release available the call succeeds and does nothing, not even sending an event, so the
// page sees no change of status.
TEST_F(UpdatesCheck, PageDownloadWithNothingToDoSendsNothing) {
    EXPECT_TRUE(update_download(rig.app).ok());
    EXPECT_EQ(rig.updater->downloads(), 0);
    EXPECT_TRUE(rig.window->scripts().empty());
}

TEST_F(UpdatesCheck, PageDownloadWhileACheckHoldsTheTurnAnswersAtOnce) {
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    rig.mode("notify");
    rig.updater->check_gate.close();
    std::thread checking([&] { update_check(rig.app, true); });
    // Waits until the check has arrived inside the updater and so holds the turn. Without this the
    // download could get the turn first and really run.
    ASSERT_TRUE(rig.updater->check_gate.wait_arrivals(1));

    // The page's request is not queued for later: it returns success at once, downloads nothing
    // and sends nothing. The check that holds the turn sends the one status, after the gate opens.
    EXPECT_TRUE(update_download(rig.app).ok());
    EXPECT_EQ(rig.updater->downloads(), 0);
    EXPECT_TRUE(rig.window->scripts().empty());

    rig.updater->check_gate.open();
    checking.join();
    EXPECT_EQ(rig.statuses(), std::vector<std::string>{"available"});
    EXPECT_TRUE(idle());
}

TEST_F(UpdatesCheck, CheckWhileADownloadHoldsTheTurnIsRefusedButTold) {
    rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
    rig.updater->download_gate.close();
    std::thread downloading([&] { EXPECT_TRUE(update_download(rig.app).ok()); });
    ASSERT_TRUE(rig.updater->download_gate.wait_arrivals(1));

    // This check is turned away before the updater and leaves no check time, but it still sends
    // the current status. That is the second "downloading"; the first came from the download's own
    // start.
    update_check(rig.app, true);
    EXPECT_EQ(rig.updater->checks(), 0);
    EXPECT_FALSE(rig.with_record([](Updates& r) { return r.checked.has_value(); }));
    EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"downloading", "downloading"}));

    rig.updater->download_gate.open();
    downloading.join();
    EXPECT_EQ(rig.statuses().back(), "ready");
    EXPECT_TRUE(idle());
}

TEST_F(UpdatesCheck, ChecksAndDownloadsFromManyThreadsNeverOverlap) {
    // The versions run from 1.50.0 to 1.89.0. Two threads make 15 checks each, at most 30 in all,
    // so the 40 offers cannot run out.
    for (int i = 0; i < 40; ++i) rig.updater->offer(release("1." + std::to_string(50 + i) + ".0"));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 15; ++i) {
                // The remainder shares out the work: threads 0 and 3 check, 1 and 4 download, 2
                // and 5 only read the state while the others change it.
                if (t % 3 == 0)
                    update_check(rig.app, true);
                else if (t % 3 == 1)
                    (void)update_download(rig.app);
                else
                    (void)varnex::updates::update_state(rig.app);
            }
        });
    }
    // The mode changes under the threads' feet: notify leaves releases for the page downloads.
    rig.mode("notify");
    // The threads spin until this is set, so they start together instead of one after another as
    // they are created.
    go = true;
    for (int i = 0; i < 10; ++i) rig.mode(i % 2 ? "install" : "notify");
    for (auto& thread : threads) thread.join();

    // The updater's highest number of calls under way at one time. One means the turn held across
    // checks and downloads, whichever thread made them.
    EXPECT_EQ(rig.updater->most_at_once(), 1);
    EXPECT_TRUE(idle());
    // Exactly the staged release's package remains, with no temporary files.
    auto version = staged();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(names_in(rig.updates_folder), std::vector<std::string>{*version + ".update"});
}

}  // namespace
