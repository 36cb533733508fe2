#pragma once
// The updater facility as the update service sees it: check the manifest, download and verify a
// signed package, verify it again and install it over the running bundle. The service reaches it
// through the application handle, so tests can put a fake in its place.
//
// Threads: every operation blocks its caller (network, disk) and may run on any thread except the
// main thread. No operation holds a lock of the caller's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform {

// One release offered by the manifest. Copyable: the service copies it out of its lock.
struct Release {
    std::string version;  // semantic version, a leading "v" of the manifest removed
    std::optional<std::string> notes;
    std::string pub_date;   // empty when the manifest gives none
    std::string url;        // the package
    std::string signature;  // base64 of the minisign signature file
};

class Updater {
public:
    virtual ~Updater() = default;

    // A release strictly newer than the running version, nothing when there is none (204 or an
    // equal or older version), or an error with a readable text.
    virtual Result<std::optional<Release>> check() = 0;

    // Streams the package into a fresh temporary file inside `folder` and verifies its signature;
    // a thread of its own hashes and writes while the calling thread receives.
    // Gives the temporary file's path; on any failure nothing is left behind. A failure of the
    // folder to take the file (read-only, full) carries its errno in the error's code; a refused
    // download (transfer, signature) has code 0.
    virtual Result<std::filesystem::path> download(const Release& release,
                                                   const std::filesystem::path& folder) = 0;

    // Checks the signature of a package file again: key id, signature, trusted comment and, with
    // `require_signed_version`, its "version:<release version>" token.
    virtual Status verify(const Release& release, const std::filesystem::path& package) = 0;

    // Checks the package read from `package` (an open regular file, read from offset 0 and left
    // open) as verify does and replaces the bundle with the one in it (see install.hpp). What is
    // unpacked is a private copy of exactly the bytes that were checked, so a process that
    // replaces or rewrites the file meanwhile cannot get other bytes installed. The package's
    // bundle must be the release's version. A failure leaves the old bundle in place; a kill at
    // any instant leaves the old or the new one.
    virtual Status install(const Release& release, int package) = 0;
};

// Where the updater looks and what it trusts, taken from the application record.
struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file
    bool require_signed_version = true;
    std::string ca_file;  // empty: the system's CA store
    std::string current_version;
    std::string target = "linux";     // "{{target}}"
    std::string arch = "x86_64";      // "{{arch}}"
    std::string bundle_type = "app";  // "{{bundle_type}}"
    std::filesystem::path bundle;     // the bundle that install replaces

    // Transfer limits: a connection not made within the connect time-out, a transfer that
    // receives nothing for `stall_seconds`, or one still running at its deadline fails. The
    // manifest is small: a fixed deadline. The package may be large and the link slow: it fails
    // when its pace falls under the low-speed rule (on average fewer bytes a second than
    // `package_low_speed_bytes_per_second` over a window of `package_low_speed_window_seconds`),
    // which a trickle that never stalls trips, and otherwise only at a generous fixed deadline.
    // Tests shorten them.
    long connect_timeout_seconds = 15;
    long stall_seconds = 30;
    long manifest_deadline_seconds = 30;
    std::uint64_t package_low_speed_bytes_per_second = 1024;
    long package_low_speed_window_seconds = 60;
    long package_deadline_seconds = 6 * 60 * 60;
    std::uint64_t manifest_limit = 1 << 20;  // bytes
    std::uint64_t package_limit = std::uint64_t{4} << 30;

    // What installing may unpack (a gzip bomb is small): file contents together, and entries.
    std::uint64_t unpacked_limit = std::uint64_t{1} << 30;
    std::uint64_t unpacked_entries_limit = 200'000;

    // Tests only: runs inside install between the signature check and the unpacking.
    std::function<void()> after_verify;
};

// The real updater: HTTPS through libcurl, minisign signatures through libsodium, tar.gz
// packages through libarchive.
std::shared_ptr<Updater> make_updater(UpdaterConfig config);

// Starts the bundle's executable again, detached in a new session, with `environment`
// ("NAME=value" entries), or the current environment when none is given. The executable is the
// one the bundle's Info.plist names (CFBundleExecutable), so a relaunch after an install starts
// what the new bundle says; `fallback_name` when the bundle names none.
Status relaunch(const std::filesystem::path& bundle, const std::string& fallback_name,
                const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace platform
