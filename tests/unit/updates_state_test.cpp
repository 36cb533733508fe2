// The page's view of the update record, the event that carries it, and the restart flag.
#include <sys/stat.h>

#include <functional>

#include "tests/unit/updates_fixture.hpp"

namespace {

using namespace updates_test;
using varnex::updates::Updates;

// One table row: arrange prepares a new Rig, and expected is the exact text rig.state() must then
// return. Whole strings are compared, so a member that should be absent fails the row just as a
// wrong value does.
struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    std::string expected;
};

TEST(UpdatesState, RendersOnlyTheMembersThatApply) {
    const Case cases[] = {
        {"not a packaged app, settings present",
         [](Rig& rig) { rig.settings(R"({"app.updates": "never", "app.onlineServices": "off"})"); },
         R"({"status":"off"})"},
        {"blocked", [](Rig& rig) { rig.with_record([](Updates& r) { r.blocked = true; }); },
         R"({"status":"blocked"})"},
        {"enabled, no settings file", [](Rig& rig) { rig.enable(); },
         R"({"mode":"install","status":"none"})"},
        {"available without notes",
         [](Rig& rig) {
             rig.enable();
             rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
         },
         R"({"mode":"install","notes":"","status":"available","version":"1.42.0"})"},
        {"downloading, notes escaped",
         [](Rig& rig) {
             rig.enable();
             rig.with_record([](Updates& r) {
                 // The release holds a real quote and a real newline. The expected text is a raw
                 // string, so its \" and \n are two characters each, as JSON escapes them.
                 r.available = release("1.42.0", "say \"hi\"\nthen go");
                 r.busy = r.downloading = true;
             });
         },
         R"({"mode":"install","notes":"say \"hi\"\nthen go","status":"downloading","version":"1.42.0"})"},
        {"ready with the failed version",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // The recorded version equals the staged one, 1.42.0, and that match is what brings
             // installFailed into the state.
             write_file(rig.updates_folder / "install-failed.json", R"({"version":"1.42.0"})");
         },
         R"({"installFailed":true,"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        // Fetched by hand after its bundle was refused: the same failure to show.
        {"ready with the refused version",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             write_file(rig.updates_folder / "install-failed.json",
                        R"({"refused":true,"version":"1.42.0"})");
         },
         R"({"installFailed":true,"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"ready, another version failed",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // 1.41.5 is not the staged 1.42.0, so the member is left out altogether, not rendered
             // as false.
             write_file(rig.updates_folder / "install-failed.json", R"({"version":"1.41.5"})");
         },
         R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"available with the failed version",
         [](Rig& rig) {
             rig.enable();
             rig.with_record([](Updates& r) { r.available = release("1.42.0"); });
             // The version matches, but nothing is staged here: the same record that marks a ready
             // release adds nothing to an available one.
             write_file(rig.updates_folder / "install-failed.json", R"({"version":"1.42.0"})");
         },
         R"({"mode":"install","notes":"","status":"available","version":"1.42.0"})"},
        {"record with comments is not strict JSON",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // The object before the comment is complete and names the staged version. A parser
             // that tolerated the trailing text would add installFailed and fail the row.
             write_file(rig.updates_folder / "install-failed.json",
                        "{\"version\":\"1.42.0\"} // failed");
         },
         R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"record with a number",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // The version is an unquoted JSON number, so the file parses but the member has the
             // wrong type. It must count as no record and must not break the state.
             write_file(rig.updates_folder / "install-failed.json", R"({"version":1.42})");
         },
         R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"record cut off after a NUL byte",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // The NUL is appended as a one-character string because a plain literal would end
             // there. What comes before it is a valid record for the staged version, so a reader
             // that stopped at the NUL would wrongly show installFailed.
             write_file(rig.updates_folder / "install-failed.json",
                        std::string(R"({"version":"1.42.0"})") + std::string(1, '\0') + "x");
         },
         R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"a newer release downloads over the staged one",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // Same flags as the downloading row above, but with 1.42.0 staged: the staged version
             // stays on show as ready, and 1.43.0 does not appear yet.
             rig.with_record([](Updates& r) {
                 r.available = release("1.43.0");
                 r.busy = r.downloading = true;
             });
         },
         R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})"},
        {"offline while ready",
         [](Rig& rig) {
             rig.enable();
             rig.stage("1.42.0");
             // One settings text drives two members: onlineServices off gives offline true, and
             // notify replaces the install mode seen in the other rows.
             rig.settings(R"({"app.onlineServices": "off", "app.updates": "notify"})");
         },
         R"({"mode":"notify","notes":"","offline":true,"status":"ready","version":"1.42.0"})"},
        {"mode never",
         [](Rig& rig) {
             rig.enable();
             rig.mode("never");
         },
         R"({"mode":"never","status":"none"})"},
        {"checked and failed: checkFailed sorts before checked",
         [](Rig& rig) {
             rig.enable();
             rig.with_record([](Updates& r) {
                 // Keys sort by byte value: F (0x46) comes before e (0x65), so checkFailed
                 // precedes checked. The time needs more than 32 bits and must come out as a whole
                 // integer, without an exponent.
                 r.checked = 1700000000123u;
                 r.check_failed = true;
             });
         },
         R"({"checkFailed":true,"checked":1700000000123,"mode":"install","status":"none"})"},
        {"invalid UTF-8 from a manifest is replaced",
         [](Rig& rig) {
             rig.enable();
             // The byte 0xff cannot occur in UTF-8. It becomes U+FFFD, the three bytes ef bf bd,
             // which is why the expected text is an ordinary literal with escapes and not a raw
             // string.
             rig.with_record([](Updates& r) { r.available = release("1.42.0", "bad \xff byte"); });
         },
         "{\"mode\":\"install\",\"notes\":\"bad \xef\xbf\xbd byte\",\"status\":\"available\","
         "\"version\":\"1.42.0\"}"},
    };
    for (const auto& c : cases) {
        // A new Rig for each row keeps settings, staged packages and failure records from reaching
        // the next one.
        Rig rig;
        c.arrange(rig);
        EXPECT_EQ(rig.state(), c.expected) << c.name;
    }
}

// The record is the service's own small file: anything planted in its place is no record, is said
// once in the log, and never blocks the state (a FIFO would wait for a writer for ever).
TEST(UpdatesState, FailedInstallRecordThatIsNotARegularFileIsIgnored) {
    // Hides the outer Case inside this test. Here plant receives the path where the record
    // belongs, and why is the reason that must end the log line.
    struct Case {
        const char* name;
        // Returns void because ASSERT_EQ can only be used in such a function. A failed assertion
        // leaves just the lambda, and the row then carries on.
        std::function<void(const fs::path&)> plant;
        std::string why;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, "not a regular file"},
        {"symlink to a record",
         [](const fs::path& p) {
             // The link points to a valid record for the staged version, so following it would
             // show up as installFailed in the state.
             write_file(p.parent_path() / "elsewhere", R"({"version":"1.42.0"})");
             fs::create_symlink(p.parent_path() / "elsewhere", p);
         },
         "is a symbolic link"},
        {"too large",
         [](const fs::path& p) {
             // Leading spaces are legal JSON, so only the size can rule this file out: 5000 spaces
             // and 20 bytes of record make 5020, above 4096.
             write_file(p, std::string(5000, ' ') + R"({"version":"1.42.0"})");
         },
         "larger than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        LogCapture captured;
        rig.enable();
        rig.stage("1.42.0");
        const auto record = rig.updates_folder / "install-failed.json";
        // Runs after the setup because mkfifo does not create missing parent folders: the updates
        // folder has to exist by now.
        c.plant(record);
        EXPECT_EQ(rig.state(),
                  R"({"mode":"install","notes":"","status":"ready","version":"1.42.0"})");
        // Comparing the whole list proves both the wording and that nothing else was logged. The
        // fifo row, for example, expects the record's path followed by "not a regular file".
        EXPECT_EQ(captured.lines(), std::vector<LogLine>{error("install-failed.json ignored: " +
                                                               record.string() + ": " + c.why)});
    }
}

TEST(UpdatesState, UnregisteredRecordIsOff) {
    // The variable may share its name with the namespace: a name in front of :: is looked up among
    // namespaces and types, so the variable does not hide it.
    auto fake = fake::make_app();
    EXPECT_EQ(varnex::updates::render(varnex::updates::state(fake.app)), R"({"status":"off"})");
    varnex::updates::tell(fake.app);  // no record, no window: nothing to do, nothing breaks
}

TEST(UpdatesState, SettingsEditShowsInTheNextState) {
    Rig rig;
    rig.enable();
    rig.mode("notify");
    EXPECT_EQ(rig.state(), R"({"mode":"notify","status":"none"})");
    // This text has no app.updates, and the mode is install again: the earlier notify is not
    // carried over from the previous settings.
    rig.settings(R"({"app.onlineServices": "off"})");
    EXPECT_EQ(rig.state(), R"({"mode":"install","offline":true,"status":"none"})");
}

// Both files are read on every state a page asks for: a page asking in a loop must not fill the
// log with the same line. A fault is said once, and again only after the file was fine or changed.
TEST(UpdatesState, AFileFaultIsLoggedOncePerFault) {
    Rig rig;
    LogCapture captured;
    rig.enable();
    rig.settings("not json");
    const auto record = rig.updates_folder / "install-failed.json";
    // A folder in the record's place is a fault that lasts for the whole test, next to the
    // settings file that does not parse.
    fs::create_directories(record);
    for (int i = 0; i < 3; ++i) (void)rig.state();
    // Three states with two faults each give two lines, not six. ASSERT stops the test here, so
    // the indexing below stays in range.
    ASSERT_EQ(captured.lines().size(), 2u);
    // rfind with position 0 tests for a prefix. The rest of the line is left unchecked.
    EXPECT_EQ(captured.lines()[0].text.rfind("[Updates] install-failed.json ignored: ", 0), 0u);
    EXPECT_EQ(captured.lines()[1].text.rfind("[Updates] ignoring the settings file: ", 0), 0u);

    // A good file ends the settings fault, so the next bad text is logged anew, once for two
    // states: 2 + 1 = 3 lines. The folder is still in place and adds none.
    rig.settings("{}");
    (void)rig.state();
    rig.settings("not json again");
    (void)rig.state();
    (void)rig.state();
    EXPECT_EQ(captured.lines().size(), 3u);
}

TEST(UpdatesTell, DispatchesTheStateToTheMainWindowOnly) {
    Rig rig;
    rig.enable();
    auto other = rig.fake.backend->add_window("other");
    varnex::updates::tell(rig.app);
    // The rendered state is pasted into the script unquoted, as a JavaScript object literal, so
    // the page gets an object in detail and has nothing to parse.
    EXPECT_EQ(rig.window->scripts(),
              std::vector<std::string>{"window.dispatchEvent(new CustomEvent('varnex-update', "
                                       "{ detail: {\"mode\":\"install\",\"status\":\"none\"} }))"});
    EXPECT_TRUE(other->scripts().empty());

    rig.window->refuse_scripts(true);  // a page that cannot run it changes nothing
    varnex::updates::tell(rig.app);
    // Still the one script from the first call: the refused one is not counted, and tell returns
    // normally.
    EXPECT_EQ(rig.window->scripts().size(), 1u);

    // With the main window gone, tell must not fall back to the window that is left.
    rig.fake.backend->remove_window("main");
    varnex::updates::tell(rig.app);
    EXPECT_TRUE(other->scripts().empty());
}

TEST(UpdatesRestart, FlagIsSetAndWithdrawnWhenTheWindowStaysOpen) {
    Rig rig;
    varnex::updates::update_restart_flag(rig.app);
    EXPECT_TRUE(rig.with_record([](Updates& r) { return r.restart; }));
    EXPECT_TRUE(rig.window->scripts().empty());  // the page is not told
    // Called when the window does not close after all. The flag has to drop here, or the record
    // would go on asking for a restart.
    varnex::updates::stays_open(rig.app);
    EXPECT_FALSE(rig.with_record([](Updates& r) { return r.restart; }));
}

TEST(UpdatesLog, LinesCarryTheAreaTagAndLevel) {
    EXPECT_EQ(LogCapture::parse("2025-01-05 09:03:07.045 [info] [Updates] nothing newer"),
              info("nothing newer"));
    // The year may have more than four digits, and a line without the area tag still parses. The
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(LogCapture::parse("12025-11-30 23:59:59.999 [error] x"), (LogLine{"error", "x"}));
    // Each line breaks one rule: no timestamp, a one-digit month, two-digit milliseconds, and a
    // level the parser does not accept.
    for (auto bad : {"nothing newer", "2025-1-05 09:03:07.045 [info] x",
                     "2025-01-05 09:03:07.45 [info] x", "2025-01-05 09:03:07.045 [warn] x"})
        EXPECT_EQ(LogCapture::parse(bad), std::nullopt) << bad;

    LogCapture captured;
    // log takes no level and must come out as info, while log_line takes the level as its first
    // argument.
    varnex::updates::log("nothing newer");
    varnex::updates::log_line("error", "check failed: timed out");
    EXPECT_EQ(captured.lines(),
              (std::vector<LogLine>{info("nothing newer"), error("check failed: timed out")}));
}

}  // namespace
