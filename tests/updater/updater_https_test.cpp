// check() and download() against a real HTTPS server on 127.0.0.1 with a CA made for the run.

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/updater/updater.hpp"
#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

// The suite shares one folder, key pair, server and signature through static pointers, because
// making a CA, a package and a running server for each test would be slow. SetUpTestSuite() fills
// them once; manifest(), config() and release_for() read them, so none of these helpers works
// before it has run. The tests only read the files under www and put what they write in a TempDir
// of their own, which keeps them independent of the order they run in.
class OverHttps : public ::testing::Test {
protected:
    // The order matters: the key and the server take paths under the folder, the signature needs
    // the key and the finished package, and each manifest embeds both the server's address and the
    // signature.
    static void SetUpTestSuite() {
        dir = new TempDir();
        fs::create_directories(dir->path() / "www");
        key = new KeyPair(make_key_pair(dir->path(), "ours"));
        server = new HttpsServer(dir->path() / "www");

        // A real package, large enough that half of it is a meaningful stall point.
        auto entries = bundle_entries("Varnex", "new");
        std::string filler;
        // The product wraps at 32 bits and the shift keeps its top five bits, 0 to 31, which the
        // remainder folds into a letter: i = 0 gives 'a', i = 1 gives 2654435761 >> 27 = 19 and so
        // 't'. Unlike a run of one letter, this does not compress to almost nothing, so the
        // package stays big enough for the slow and cut transfers.
        for (int i = 0; i < 400000; ++i) filler += char('a' + (i * 2654435761u >> 27) % 26);
        entries.push_back({TarEntry::file, "Varnex.app/Contents/Resources/filler", filler});
        write_tar_gz(www("Varnex-1.42.0.app.tar.gz"), entries);
        // The version:1.42.0 in the last argument is part of what download() demands:
        // FailedDownloadsLeaveNothingBehind signs the same package without it and expects a
        // refusal.
        signature = new std::string(
            sign(*key, www("Varnex-1.42.0.app.tar.gz"), "Varnex 1.42.0 version:1.42.0"));
        // The signed package plus four bytes, so the shared signature is well formed and from the
        // right key but does not fit the data.
        write_file(www("other.tar.gz"), read_file(www("Varnex-1.42.0.app.tar.gz")) + "tail");

        // config() claims to run 1.41.0, so these three manifests stand for newer, equal and
        // older. They name the same package and signature, which leaves the version as the only
        // thing that decides.
        write_file(www("latest.json"), manifest("1.42.0", "/files/Varnex-1.42.0.app.tar.gz"));
        write_file(www("equal.json"), manifest("1.41.0", "/files/Varnex-1.42.0.app.tar.gz"));
        write_file(www("older.json"), manifest("1.40.9", "/files/Varnex-1.42.0.app.tar.gz"));
        // This path is what the templated endpoint in FindsANewerReleaseInEitherManifestShape
        // expands to: target linux, arch x86_64, current version 1.41.0 and bundle type app.
        // Changing current_version in config() means moving this file too.
        write_file(www("v/linux/x86_64/1.41.0/app/latest.json"),
                   manifest("1.42.0", "/files/Varnex-1.42.0.app.tar.gz"));
        // The flat shape has url and signature at the top level instead of under platforms. Its
        // version is written v1.42.0, yet the test expects 1.42.0 back, so the leading v has to be
        // dropped in parsing.
        write_file(www("flat.json"), R"({"version":"v1.42.0","url":")" +
                                         server->url("/files/Varnex-1.42.0.app.tar.gz") +
                                         R"(","signature":")" + *signature + "\"}");
        // A valid manifest whose only platform is another one: the error must come from the
        // missing linux-x86_64 entry, not from the parsing.
        write_file(
            www("darwin.json"),
            R"({"version":"1.42.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"s"}}})");
        write_file(www("http-package.json"),
                   R"({"version":"1.42.0","url":"http://127.0.0.1/p","signature":"s"})");
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from.
        delete server;
        delete signature;
        delete key;
        delete dir;
    }
    static fs::path www(const std::string& name) { return dir->path() / "www" / name; }

    // Needs the server and the signature to be set already. The signature is the same whatever
    // version is asked for, so a manifest for 1.40.9 still carries one made for 1.42.0; that does
    // no harm in check(), which is only asked whether there is an update.
    static std::string manifest(const std::string& version, const std::string& package_path) {
        return R"({"version":")" + version +
               R"(","notes":"Fixes.","pub_date":"2026-12-30T10:00:00Z","platforms":{)"
               R"("linux-x86_64":{"url":")" +
               server->url(package_path) + R"(","signature":")" + *signature + R"("}}})";
    }

    // Returned by value, so a test can change one field and leave the others as they are here. The
    // limits are a few seconds each to keep the failing cases short.
    static platform::UpdaterConfig config(std::vector<std::string> endpoints) {
        platform::UpdaterConfig c;
        c.endpoints = std::move(endpoints);
        c.pubkey = key->pubkey_base64;
        c.ca_file = server->ca_file().string();
        c.current_version = "1.41.0";
        c.connect_timeout_seconds = 3;
        // Kept below the manifest deadline of 3 s, so that a silent server is reported as a stall
        // before the deadline can end the transfer with its own message.
        c.stall_seconds = 2;
        c.manifest_deadline_seconds = 3;
        c.package_low_speed_bytes_per_second = 1024;
        c.package_low_speed_window_seconds = 1;
        c.package_deadline_seconds = 30;
        return c;
    }

    // An empty sig stands for the shared signature, so a release with an empty signature cannot be
    // made through this helper. The version is fixed at 1.42.0, the one the shared signature
    // states.
    static platform::Release release_for(const std::string& path, const std::string& sig = "") {
        return {"1.42.0", "Fixes.", "", server->url(path), sig.empty() ? *signature : sig};
    }

    // A folder that does not exist counts as empty, so a download that fails before it creates its
    // folder passes the same check as one that cleans up after itself.
    static std::vector<fs::path> files_in(const fs::path& folder) {
        std::vector<fs::path> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
        return out;
    }

    static TempDir* dir;
    static KeyPair* key;
    static HttpsServer* server;
    static std::string* signature;
};
TempDir* OverHttps::dir;
KeyPair* OverHttps::key;
HttpsServer* OverHttps::server;
std::string* OverHttps::signature;

TEST_F(OverHttps, FindsANewerReleaseInEitherManifestShape) {
    // The last path mixes plain braces with percent-encoded ones in both letter cases, as a URL
    // library may rewrite them, and each placeholder must still be filled in. The redirect must
    // end at the same manifest.
    for (const char* path : {"/files/latest.json", "/files/flat.json", "/redirect/latest.json",
                             "/files/v/{{target}}/%7b%7Barch%7D%7d/{{current_version}}/"
                             "%7B%7Bbundle_type%7D%7D/latest.json"}) {
        auto r = platform::make_updater(config({server->url(path)}))->check();
        // Two layers: the result says whether the check worked, and the optional inside says
        // whether there is an update. Both are asserted before the release is read.
        ASSERT_TRUE(r) << path << ": " << r.error().message;
        ASSERT_TRUE(r->has_value()) << path;
        EXPECT_EQ((*r)->version, "1.42.0");
        EXPECT_EQ((*r)->url, server->url("/files/Varnex-1.42.0.app.tar.gz"));
        EXPECT_EQ((*r)->signature, *signature);
    }
}

TEST_F(OverHttps, NoContentEqualAndOlderMeanNoUpdate) {
    for (const char* path : {"/status/204", "/files/equal.json", "/files/older.json"}) {
        // These are successes without a release, not errors: a 204 has no manifest to parse at
        // all, while the other two are parsed and then lose the version comparison.
        auto r = platform::make_updater(config({server->url(path)}))->check();
        ASSERT_TRUE(r) << path << ": " << r.error().message;
        EXPECT_FALSE(r->has_value()) << path;
    }
    auto c = config({server->url("/files/latest.json")});
    c.current_version = "1.42.0-rc.2";  // a pre-release is older than its release
    auto r = platform::make_updater(c)->check();
    ASSERT_TRUE(r && r->has_value());
}

TEST_F(OverHttps, EndpointsAreTriedInOrderAndTheLastErrorIsReported) {
    // Two failing endpoints come before the good one, so the check passes only if an error moves
    // on to the next address instead of ending the search.
    auto r = platform::make_updater(config({server->url("/status/404"), server->url("/status/500"),
                                            server->url("/files/latest.json")}))
                 ->check();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->has_value());

    auto failed =
        platform::make_updater(config({server->url("/status/404"), server->url("/status/500")}))
            ->check();
    ASSERT_FALSE(failed);
    // Compared whole, to show that the 500 of the second endpoint is reported with its own address
    // and that the 404 of the first is not.
    EXPECT_EQ(failed.error().message, server->url("/status/500") + ": the server answered 500");
}

TEST_F(OverHttps, BadEndpointsAndManifestsAreErrors) {
    // The error is a fragment looked for in the message, so a case fails when the endpoint is
    // refused for another reason than the one it is meant to show.
    struct Case {
        std::string endpoint;
        const char* error;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(server->port()) + "/files/latest.json", "not https"},
        {server->url("/status/404"), "the server answered 404"},
        {server->url("/status/500"), "the server answered 500"},
        {server->url("/redirect-http/latest.json"), "only https is allowed"},
        {server->url("/stall-head"), "did not answer in time"},
        {server->url("/stall-body/latest.json"), "did not answer in time"},
        {server->url("/short/latest.json"), "cut short"},
        {server->url("/cut-chunked/latest.json"), "cut short"},
        // A byte every 300 ms never stalls for 2 s; only the 3 s deadline ends it.
        {server->url("/trickle/latest.json?every=300"), "the server took too long"},
        {server->url("/huge"), "larger than 1048576 bytes"},
        {server->url("/files/darwin.json"), "offers nothing for linux-x86_64"},
        {server->url("/files/http-package.json"), "package address is not https"},
        {server->url("/files/Varnex-1.42.0.app.tar.gz"), "not valid JSON"},
    };
    // Each endpoint is configured alone. With several, only the last error would come back and the
    // others would go unchecked.
    for (const auto& c : cases) {
        auto r = platform::make_updater(config({c.endpoint}))->check();
        ASSERT_FALSE(r) << c.endpoint;
        EXPECT_NE(r.error().message.find(c.error), std::string::npos)
            << c.endpoint << ": " << r.error().message;
    }
    // A server that accepts the connection and never speaks TLS.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening without ever calling accept is enough: the kernel completes the TCP connection
    // from the backlog, so the client connects and then waits for a TLS answer that does not come.
    ASSERT_EQ(::listen(silent, 4), 0);
    // The port was left at 0 for the kernel to choose; this reads the chosen one back into
    // address, in network byte order, hence the ntohs below.
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    auto handshake =
        platform::make_updater(
            config({"https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"}))
            ->check();
    ::close(silent);
    ASSERT_FALSE(handshake);
    EXPECT_NE(handshake.error().message.find("did not answer in time"), std::string::npos)
        << handshake.error().message;

    // The system's store does not know the test CA.
    auto c = config({server->url("/files/latest.json")});
    c.ca_file.clear();
    auto untrusted = platform::make_updater(c)->check();
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().message.find("certificate"), std::string::npos)
        << untrusted.error().message;
}

TEST_F(OverHttps, DownloadStreamsAVerifiedPackageThatInstalls) {
    TempDir work;
    const fs::path updates = work / "cache/updates";  // created by the download
    auto updater_config = config({server->url("/files/latest.json")});
    updater_config.bundle = work / "Varnex.app";
    make_bundle(updater_config.bundle, "old");
    auto updater = platform::make_updater(updater_config);

    auto file = updater->download(release_for("/files/Varnex-1.42.0.app.tar.gz"), updates);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->parent_path(), updates);
    // rfind with position 0 can only match at the start, so this is a prefix test. The download
    // keeps its temporary name; giving it a lasting one is up to the caller, as the rename below
    // does.
    EXPECT_EQ(file->filename().string().rfind(".download-", 0), 0u) << *file;
    EXPECT_EQ(read_file(*file), read_file(www("Varnex-1.42.0.app.tar.gz")));

    fs::path staged = updates / "1.42.0.update";
    fs::rename(*file, staged);
    // The staged file is verified again under its new name, since what lies on disk may have
    // changed between the download and the install.
    auto verified = updater->verify(release_for("/files/Varnex-1.42.0.app.tar.gz"), staged);
    ASSERT_TRUE(verified) << verified.error().message;
    auto installed = install_from(*updater, release_for("/files/Varnex-1.42.0.app.tar.gz"), staged);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(updater_config.bundle / "Contents/Resources/marker"), "new");
}

TEST_F(OverHttps, FailedDownloadsLeaveNothingBehind) {
    TempDir work;
    auto foreign_key = make_key_pair(work.path(), "theirs");
    // A correct signature over the same bytes that also states the version, so the key is the only
    // thing wrong with it. The key files go into work itself, outside the updates folder that is
    // checked for leftovers.
    const std::string foreign =
        sign(foreign_key, www("Varnex-1.42.0.app.tar.gz"), "version:1.42.0");
    const std::string no_version = sign(*key, www("Varnex-1.42.0.app.tar.gz"), "Varnex 1.42.0");
    struct Case {
        platform::Release release;
        const char* error;
    } cases[] = {
        {release_for("/files/other.tar.gz"), "does not match its signature"},
        {release_for("/files/Varnex-1.42.0.app.tar.gz", foreign), "signed by another key"},
        {release_for("/files/Varnex-1.42.0.app.tar.gz", no_version),
         "does not state version 1.42.0"},
        {release_for("/files/Varnex-1.42.0.app.tar.gz", "bm90IGEgc2lnbmF0dXJl"),
         "not a minisign signature file"},
        {release_for("/status/404"), "the server answered 404"},
        {release_for("/stall-body/Varnex-1.42.0.app.tar.gz"), "did not answer in time"},
        {release_for("/short/Varnex-1.42.0.app.tar.gz"), "cut short"},
        // Never a stall, but far under the low-speed rule.
        {release_for("/trickle/Varnex-1.42.0.app.tar.gz?every=300"),
         "the server is too slow (fewer than 1024 bytes a second over 1 seconds)"},
        {release_for("/redirect-http/Varnex-1.42.0.app.tar.gz"), "only https is allowed"},
    };
    for (const auto& c : cases) {
        // No endpoints are configured: a download takes its address from the release alone.
        auto r = platform::make_updater(config({}))->download(c.release, work / "updates");
        ASSERT_FALSE(r) << c.release.url;
        EXPECT_NE(r.error().message.find(c.error), std::string::npos)
            << c.release.url << ": " << r.error().message;
        // The cases share one folder, so a file left by any of them is caught here, before the
        // next one runs.
        EXPECT_TRUE(files_in(work / "updates").empty()) << c.release.url;
    }
    // release_for() goes through the server's https address, so the plain http one has to be put
    // in by hand.
    platform::Release plain = release_for("/files/Varnex-1.42.0.app.tar.gz");
    plain.url =
        "http://127.0.0.1:" + std::to_string(server->port()) + "/files/Varnex-1.42.0.app.tar.gz";
    auto r = platform::make_updater(config({}))->download(plain, work / "updates");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("not https"), std::string::npos) << r.error().message;

    auto limited = config({});
    limited.package_limit = 1000;
    r = platform::make_updater(limited)->download(release_for("/files/Varnex-1.42.0.app.tar.gz"),
                                                  work / "updates");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("larger than 1000 bytes"), std::string::npos)
        << r.error().message;
    EXPECT_TRUE(files_in(work / "updates").empty());
}

// A slow link that keeps its pace completes however long the package takes, within the low-speed
// rule's windows one after another; only the fixed deadline would end it.
TEST_F(OverHttps, SteadySlowPackageCompletesUnderTheLowSpeedRule) {
    TempDir work;
    const auto size = fs::file_size(www("Varnex-1.42.0.app.tar.gz"));
    // 256 bytes every 100 ms: 2.5 KiB/s, over the low-speed rule of 1 KiB/s over a second, and
    // for more than two of its windows.
    const auto release = release_for("/trickle/Varnex-1.42.0.app.tar.gz?every=100&bytes=256");
    // 256 bytes ten times a second for two windows of one second is 5120 bytes; a smaller package
    // could finish before the low-speed rule had judged it twice.
    ASSERT_GT(size, 256u * 10 * 2) << "the package must take at least two windows at this pace";
    auto c = config({});
    // The 30 s deadline of config() still applies, so at 2560 bytes a second the package has to
    // stay below about 76,800 bytes compressed. Keep this in mind before making the filler larger.
    auto steady = platform::make_updater(c)->download(release, work / "updates");
    ASSERT_TRUE(steady) << steady.error().message;
    EXPECT_EQ(read_file(*steady), read_file(www("Varnex-1.42.0.app.tar.gz")));

    c.package_deadline_seconds = 1;  // the fixed cap still holds
    // Another folder than before, because the first one rightly still holds the finished package
    // and could not be checked for being empty.
    auto cut = platform::make_updater(c)->download(release, work / "other");
    ASSERT_FALSE(cut);
    // The address as the log shows it: without its query.
    EXPECT_EQ(cut.error().message, release.url.substr(0, release.url.find('?')) +
                                       ": the server took too long (the transfer was not done "
                                       "after 1 seconds)");
    EXPECT_TRUE(files_in(work / "other").empty());
}

// The calling thread without the right to ignore file modes, so root meets a read-only folder as
// anyone else does. Capabilities are per thread; the download writes on the calling thread.
class WithoutOverridingModes {
public:
    // If either system call fails, changed_ stays false and the thread keeps the rights it had.
    // For an ordinary user the bits are usually clear already, and this changes nothing.
    WithoutOverridingModes() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective set is lowered. The permitted set keeps the bits, and that is what
        // allows the destructor to raise them again. All three capabilities have numbers below 32,
        // so they sit in the first of the two structures that version 3 uses.
        lowered[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutOverridingModes() {
        if (changed_) (void)::syscall(SYS_capset, &header_, saved_);
    }

private:
    // The zeroed pid means the calling thread, for both capget and capset.
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// A folder that cannot take the file is a fault of the storage, not of the release: the error
// carries its errno and the kind local, so the service says "download not kept", not "download
// refused".
TEST_F(OverHttps, StorageFaultsCarryTheirErrno) {
    const auto release = release_for("/files/Varnex-1.42.0.app.tar.gz");
    {
        TempDir work;
        fs::create_directories(work / "updates");
        fs::permissions(work / "updates", fs::perms(0555));
        // Declared after work, so it is destroyed first and the thread has its rights back when
        // the folder is removed.
        WithoutOverridingModes modes;
        auto r = platform::make_updater(config({}))->download(release, work / "updates");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, EACCES) << r.error().message;
        EXPECT_EQ(r.error().kind, platform::ErrorKind::local) << r.error().message;
        EXPECT_NE(r.error().message.find("cannot make a file in"), std::string::npos)
            << r.error().message;
        // The owner may change the mode without any capability. With write permission back, the
        // folder can be cleaned up by any user.
        fs::permissions(work / "updates", fs::perms(0755));
    }
    {
        // A full disk as a file-size limit: writes past it fail with EFBIG.
        TempDir work;
        struct sigaction ignore {
        }, saved{};
        ignore.sa_handler = SIG_IGN;
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write past
        // the limit returns EFBIG instead and reaches the code under test.
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
        rlimit limit{}, small{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        small = limit;
        // Only the soft limit is lowered; an unprivileged process could not raise a lowered hard
        // limit again. The limit holds for the whole process, so it stays in place for this one
        // download only.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto r = platform::make_updater(config({}))->download(release, work / "updates");
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::sigaction(SIGXFSZ, &saved, nullptr);
        // Asserted after the limit and the signal action are back, because a failed ASSERT returns
        // at once and would leave the later tests under the 4096-byte limit.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, EFBIG) << r.error().message;
        EXPECT_EQ(r.error().kind, platform::ErrorKind::local) << r.error().message;
        EXPECT_NE(r.error().message.find("cannot write the package: File too large"),
                  std::string::npos)
            << r.error().message;
        EXPECT_TRUE(files_in(work / "updates").empty());
    }
    // Refusals have no errno.
    auto refused =
        platform::make_updater(config({}))->download(release_for("/status/404"), TempDir().path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 0);
    // The counterpart of the two blocks above: no system call failed here, the server said no, so
    // there is neither an errno nor the kind local.
    EXPECT_EQ(refused.error().kind, platform::ErrorKind::other);
}

// No thread for the writer is this machine's want: the kind local, so the service says "download
// not kept", and nothing left in the folder. Every new thread asks for a stack larger than the
// address space for the while.
TEST_F(OverHttps, WriterThatCannotStartIsLocal) {
    TempDir work;
    pthread_attr_t saved, huge;
    ASSERT_EQ(::pthread_getattr_default_np(&saved), 0);
    // Starts as a second copy of the defaults, so that the stack size is the only difference while
    // huge is in force.
    ASSERT_EQ(::pthread_getattr_default_np(&huge), 0);
    // The one is a size_t because shifting an int by 47 is undefined. The call only records the
    // size; nothing is reserved until a thread is created.
    ASSERT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 47), 0);
    // This default is process-wide and reaches every thread created without attributes of its own,
    // so it is put back right after the download and before its result is looked at.
    ASSERT_EQ(::pthread_setattr_default_np(&huge), 0);
    auto r = platform::make_updater(config({}))
                 ->download(release_for("/files/Varnex-1.42.0.app.tar.gz"), work / "updates");
    ASSERT_EQ(::pthread_setattr_default_np(&saved), 0);
    ::pthread_attr_destroy(&huge);
    ::pthread_attr_destroy(&saved);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "cannot start writing the package");
    EXPECT_EQ(r.error().kind, platform::ErrorKind::local);
    EXPECT_TRUE(files_in(work / "updates").empty());
}

}  // namespace
