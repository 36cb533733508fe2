// varnex-release end to end: a release it makes is found, downloaded, verified and installed by
// the updater over HTTPS; its notes survive any characters; its failures are clear.

#include <cctype>
#include <stdexcept>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/updater/updater.hpp"
#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

// A password-protected key costs seconds of key derivation: made once for the whole run.
const KeyPair& protected_key() {
    // Declared before the key so that it is destroyed after it: the key files stay on disk until
    // the run ends.
    static TempDir dir;
    // Runs on the first call only. If it throws, the static stays uninitialised and the next
    // caller tries again.
    static KeyPair key = [] {
        KeyPair k{dir / "p.key", dir / "p.pub", ""};
        // minisign asks for a new password twice, hence the same line two times on its input.
        Ran generated = run({"minisign", "-G", "-p", k.pub.string(), "-s", k.secret.string()},
                            std::string("secret words\nsecret words\n"));
        // An exception, because gtest's ASSERT macros work only in functions that return void.
        if (generated.status != 0) throw std::runtime_error("minisign -G: " + generated.output);
        return k;
    }();
    return key;
}

// Takes the arguments by value, since the tool's path is put in front of them; `run` expects the
// program as the first element.
Ran release_tool(std::vector<std::string> args) {
    args.insert(args.begin(), VARNEX_RELEASE_TOOL);
    return run(args);
}

// One of the tool's streams alone: `run` gives both together.
enum class Stream { out, err };
// The shell takes the word after the script as $0, here the tool, and the rest as "$@", quoted so
// that spaces and empty arguments survive. exec replaces the shell, so the status is the tool's
// own.
Ran release_stream(Stream stream, std::vector<std::string> args) {
    // The order of the redirections matters for the error stream: 2>&1 first points it at the
    // captured output, and only then is standard output discarded. The other way round both would
    // be lost.
    const char* script = stream == Stream::out ? "exec \"$0\" \"$@\" 2>/dev/null"
                                               : "exec \"$0\" \"$@\" 2>&1 >/dev/null";
    args.insert(args.begin(), {"/bin/sh", "-c", script, VARNEX_RELEASE_TOOL});
    return run(args);
}

constexpr const char* usage_start = "usage: varnex-release --bundle DIR --key SECRET_KEY_FILE";

// Makes a release into the folder the test server serves, checks each file the tool wrote, then
// lets a real updater at 1.41.0 go through check, download, verify and install with it. The
// updater gets nothing but the address, the public key and the server's CA file, so whatever it
// installs came through the manifest.
TEST(ReleaseTool, AReleaseInstallsThroughTheUpdater) {
    TempDir work;
    fs::create_directories(work / "www");
    HttpsServer server(work / "www");
    KeyPair key = make_key_pair(work.path(), "release");
    make_bundle(work / "src/Varnex.app", "new");
    // A link inside the bundle has to survive both packing and installing; it is read through
    // again at the end.
    fs::create_symlink("../Resources/marker", work / "src/Varnex.app/Contents/MacOS/marker-link");
    // Quotes, backslashes and control characters need escaping in JSON, the UTF-8 sequences are
    // two, three and four bytes long, and doubled braces would come out changed if the text went
    // through a format string.
    const std::string notes =
        "Quotes \" and \\ backslashes,\ttabs,\nline breaks, \xC3\xBC\xE2\x82\xAC \xF0\x9F\x9A\x80 "
        "and {{braces}}";

    // The base address ends in a slash here, and the url expected below has a single slash before
    // the file name. The options test gives one without a slash and expects the same joining.
    Ran made = release_tool({"--bundle", (work / "src/Varnex.app").string(), "--key",
                             key.secret.string(), "--base-url", server.url("/files/"), "--out",
                             (work / "www").string(), "--notes", notes});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(fs::is_regular_file(work / "www/Varnex-1.42.0.app.tar.gz"));
    EXPECT_TRUE(fs::is_regular_file(work / "www/Varnex-1.42.0.app.tar.gz.sig"));

    auto manifest = nlohmann::json::parse(read_file(work / "www/latest.json"));
    EXPECT_EQ(manifest["version"], "1.42.0");
    EXPECT_EQ(manifest["notes"], notes);
    // RFC 3339 in UTC, as 2026-12-31T06:00:00Z
    const std::string date = manifest["pub_date"];
    // A d stands for one digit, any other character for itself. The sizes are asserted equal
    // first, because the loop indexes both strings with the same i.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    ASSERT_EQ(date.size(), shape.size()) << date;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0
                                    : date[i] == shape[i])
            << date;
    // States the same form by position: anything that is not a digit must be a dash at 4 and 7, a
    // T at 10, a colon at 13 and 16, or else a Z.
    for (std::size_t i = 0; i < date.size(); ++i)
        EXPECT_TRUE(std::string("0123456789").find(date[i]) != std::string::npos ||
                    (i == 4 || i == 7     ? date[i] == '-'
                     : i == 10            ? date[i] == 'T'
                     : i == 13 || i == 16 ? date[i] == ':'
                                          : date[i] == 'Z'))
            << date;
    EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["url"],
              server.url("/files/Varnex-1.42.0.app.tar.gz"));
    // The manifest carries the whole signature file in base64, comment lines included, not only
    // the signature line from it.
    EXPECT_EQ(unbase64(manifest["platforms"]["linux-x86_64"]["signature"]),
              read_file(work / "www/Varnex-1.42.0.app.tar.gz.sig"));
    // Asks minisign itself, so that a mistake shared by the release tool and the updater's own
    // verifier cannot pass unnoticed.
    Ran checked = run({"minisign", "-V", "-p", key.pub.string(), "-m",
                       (work / "www/Varnex-1.42.0.app.tar.gz").string(), "-x",
                       (work / "www/Varnex-1.42.0.app.tar.gz.sig").string()});
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("Trusted comment: Varnex 1.42.0 version:1.42.0"),
              std::string::npos)
        << checked.output;

    platform::UpdaterConfig config;
    config.endpoints = {server.url("/files/latest.json")};
    config.pubkey = key.pubkey_base64;
    config.ca_file = server.ca_file().string();
    // Older than the 1.42.0 just released, so the check has an update to offer.
    config.current_version = "1.41.0";
    config.bundle = work / "apps/Varnex.app";
    // The marker starts as "old", so reading "new" at the end proves that the bundle was replaced.
    make_bundle(config.bundle, "old");
    auto updater = platform::make_updater(config);
    auto found = updater->check();
    // Two separate questions: whether the check itself worked, and then whether it found a release
    // to offer.
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->notes, notes);
    auto file = updater->download(**found, work / "updates");
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(updater->verify(**found, *file));
    auto installed = install_from(*updater, **found, *file);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(config.bundle / "Contents/Resources/marker"), "new");
    EXPECT_TRUE(fs::is_symlink(config.bundle / "Contents/MacOS/marker-link"));
    // Reading through the link shows that its relative target resolves inside the installed
    // bundle.
    EXPECT_EQ(read_file(config.bundle / "Contents/MacOS/marker-link"), "new");
    // The permissions hold other bits too, so only the owner's execute bit is masked out and
    // compared.
    EXPECT_EQ(
        fs::status(config.bundle / "Contents/MacOS/varnex").permissions() & fs::perms::owner_exec,
        fs::perms::owner_exec);
}

TEST(ReleaseTool, VersionTargetAndPasswordOptions) {
    TempDir work;
    // The bundle must carry the same version that --version names below, as the tool refuses a
    // mismatch.
    make_bundle(work / "Varnex.app", "x", "varnex", "1.43.0-rc.1");
    // One line is enough here: the password is repeated only when a key is made.
    write_file(work / "password", "secret words\n");
    Ran made =
        release_tool({"--bundle", (work / "Varnex.app").string(), "--key",
                      protected_key().secret.string(), "--base-url", "https://updates.example/app",
                      "--out", (work / "out").string(), "--version", "1.43.0-rc.1", "--target",
                      "darwin-aarch64", "--password-file", (work / "password").string()});
    ASSERT_EQ(made.status, 0) << made.output;
    auto manifest = nlohmann::json::parse(read_file(work / "out/latest.json"));
    EXPECT_EQ(manifest["version"], "1.43.0-rc.1");
    // Without --notes the field is still present, as an empty string.
    EXPECT_EQ(manifest["notes"], "");
    // The value of --target becomes the key under platforms, and a prerelease version goes into
    // the file name unchanged.
    EXPECT_EQ(manifest["platforms"]["darwin-aarch64"]["url"],
              "https://updates.example/app/Varnex-1.43.0-rc.1.app.tar.gz");
    // The line break at the end of the searched text makes sure that nothing follows the version
    // in the trusted comment.
    EXPECT_NE(read_file(work / "out/Varnex-1.43.0-rc.1.app.tar.gz.sig")
                  .find("trusted comment: Varnex 1.43.0-rc.1 version:1.43.0-rc.1\n"),
              std::string::npos);
}

TEST(ReleaseTool, HelpPrintsTheUsageOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        Ran out = release_stream(Stream::out, {help});
        EXPECT_EQ(out.status, 0);
        // rfind with position 0 can only match at the very start, so this is a prefix test that
        // doesn't scan the whole output.
        EXPECT_EQ(out.output.rfind(usage_start, 0), 0u) << out.output;
        EXPECT_NE(out.output.find("[--password-file F]"), std::string::npos) << out.output;
        // Help that was asked for is no error, so the error stream has to stay empty.
        EXPECT_EQ(release_stream(Stream::err, {help}).output, "");
    }
}

TEST(ReleaseTool, OptionsTakeTheirValueAfterAnEqualsSign) {
    TempDir work;
    make_bundle(work / "Varnex.app", "x");
    KeyPair key = make_key_pair(work.path(), "plain");
    // Only the first equals sign separates name from value: --notes=a=b gives the notes "a=b".
    // --out keeps its value in the next argument, so both forms must work on one command line.
    Ran made =
        release_tool({"--bundle=" + (work / "Varnex.app").string(), "--key=" + key.secret.string(),
                      "--base-url=https://updates.example/app", "--out", (work / "out").string(),
                      "--notes=a=b", "--version=1.42.0"});
    ASSERT_EQ(made.status, 0) << made.output;
    auto manifest = nlohmann::json::parse(read_file(work / "out/latest.json"));
    EXPECT_EQ(manifest["notes"], "a=b");
    EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["url"],
              "https://updates.example/app/Varnex-1.42.0.app.tar.gz");
}

// A command line the tool cannot take: status 2, the reason and the usage on standard error,
// nothing on standard output, nothing written.
TEST(ReleaseTool, UsageErrorsExitTwoWithTheUsage) {
    TempDir work;
    make_bundle(work / "Varnex.app", "x");
    KeyPair key = make_key_pair(work.path(), "plain");
    // Not created here, and shared by all the cases: if any run made this folder, the check at the
    // end of the loop would fail.
    const std::string out = (work / "out").string();
    const std::string bundle = (work / "Varnex.app").string();
    const std::string secret = key.secret.string();
    // Each error is the start of the expected message. --b is a prefix of both --bundle and
    // --base-url, hence ambiguous; --bundle= has an empty value, which counts as none; --help=yes
    // is refused although --help alone succeeds.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bundle", bundle, "--key", secret, "--base-url", "https://h", "--out", out, "--bogus",
          "1"},
         "unknown option: --bogus"},
        {{"--bundle", bundle, "--key", secret, "--base-url", "https://h", "--out", out,
          "--bogus=1"},
         "unknown option: --bogus=1"},
        {{"-x", "--bundle", bundle, "--key", secret, "--base-url", "https://h", "--out", out},
         "unknown option: -x"},
        {{"--b", bundle, "--key", secret, "--base-url", "https://h", "--out", out},
         "ambiguous option: --b"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--bundle", bundle, "--key", secret, "--base-url", "https://h"}, "missing --out"},
        {{"--bundle", bundle, "--key", secret, "--out", out}, "missing --base-url"},
        {{}, "missing --bundle"},
        {{"--bundle=", "--key", secret, "--base-url", "https://h", "--out", out},
         "--bundle needs a value"},
        {{"--bundle", bundle, "--bundle", bundle, "--key", secret, "--base-url", "https://h",
          "--out", out},
         "--bundle is given twice"},
        {{"--bundle", bundle, "stray", "--key", secret, "--base-url", "https://h", "--out", out},
         "unexpected argument: stray"},
        {{"--bundle", bundle, "--key", secret, "--base-url", "http://h", "--out", out},
         "--base-url must be an https address"},
        {{"--bundle", bundle, "--key", secret, "--base-url", "https://h", "--out", out, "--target",
          "linux"},
         "--target must look like"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Every case runs twice, once for each stream, because `run` would mix the two and hide
        // which one the text went to.
        Ran err = release_stream(Stream::err, c.args);
        EXPECT_EQ(err.status, 2);
        // The reason has to come first on the error stream; the usage may stand anywhere after it.
        EXPECT_EQ(err.output.rfind(std::string("varnex-release: ") + c.error, 0), 0u) << err.output;
        EXPECT_NE(err.output.find(usage_start), std::string::npos) << err.output;
        EXPECT_EQ(release_stream(Stream::out, c.args).output, "");
        EXPECT_FALSE(fs::exists(work / "out"));
    }
}

// These command lines are well formed but the work cannot be done, so the status is 1 and not the
// 2 of a usage error. Each case spoils one input and leaves the others usable, so the message
// shows which check refused it.
TEST(ReleaseTool, FailuresAreClearAndWriteNoManifest) {
    TempDir work;
    make_bundle(work / "Varnex.app", "x");
    KeyPair key = make_key_pair(work.path(), "plain");
    write_file(work / "wrong", "wrong\n");
    write_file(work / "junk.key", "this is not a key\n");
    // "1.2" lacks the third number that a semantic version needs.
    make_bundle(work / "Short.app", "x", "varnex", "1.2");
    // The Info.plist names varnex as the executable, but the MacOS folder stays empty, so the
    // bundle is complete except for its program.
    fs::create_directories(work / "NoExec.app/Contents/MacOS");
    write_file(work / "NoExec.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>varnex</string>"
               "<key>CFBundleShortVersionString</key><string>1.0.0</string></dict></plist>");
    // Shared by the cases, so a manifest or package left by one of them would fail that case and
    // the ones after it.
    const std::string out = (work / "out").string();
    const std::string bundle = (work / "Varnex.app").string();
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bundle", (work / "Missing.app").string(), "--key", key.secret.string(), "--base-url",
          "https://h", "--out", out},
         "is not a folder"},
        {{"--bundle", bundle, "--key", (work / "junk.key").string(), "--base-url", "https://h",
          "--out", out},
         "minisign could not sign"},
        {{"--bundle", bundle, "--key", (work / "none.key").string(), "--base-url", "https://h",
          "--out", out},
         "cannot read the key file"},
        {{"--bundle", bundle, "--key", protected_key().secret.string(), "--base-url", "https://h",
          "--out", out, "--password-file", (work / "wrong").string()},
         "wrong password"},
        {{"--bundle", bundle, "--key", protected_key().secret.string(), "--base-url", "https://h",
          "--out", out},
         "protected by a password"},
        {{"--bundle", (work / "Short.app").string(), "--key", key.secret.string(), "--base-url",
          "https://h", "--out", out},
         "the version \"1.2\" is not a semantic version"},
        // A release labelled otherwise than its bundle would install, report 1.42.0 and be fetched
        // again at every start.
        {{"--bundle", bundle, "--key", key.secret.string(), "--base-url", "https://h", "--out", out,
          "--version", "1.43.0"},
         "--version 1.43.0 is not the bundle's own version 1.42.0"},
        {{"--bundle", (work / "NoExec.app").string(), "--key", key.secret.string(), "--base-url",
          "https://h", "--out", out},
         "cannot be installed"},
    };
    for (const auto& c : cases) {
        Ran r = release_tool(c.args);
        EXPECT_EQ(r.status, 1) << c.error;
        // Here `run` gives both streams together, so the reason is searched for anywhere in the
        // text.
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(work / "out/latest.json")) << c.error;
        // The name follows the version of Varnex.app, 1.42.0. A failure must leave no package
        // either, not even without a manifest pointing to it.
        EXPECT_FALSE(fs::exists(work / "out/Varnex-1.42.0.app.tar.gz")) << c.error;
    }
}

}  // namespace
