#pragma once
// The updater facility as the update service sees it: check the manifest, download and verify a
// signed package, verify it again and install it over the running bundle. The service reaches it
// through the application handle, so tests can put a fake in its place.
//
// Threads: every operation blocks its caller (network, disk) and may run on any thread except the
// main thread. No operation holds a lock of the caller's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform {

// One release offered by the manifest. Copyable: the service copies it out of its lock.
struct Release {
    std::string version;    // semantic version, a leading "v" of the manifest removed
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

    // Streams the package into a fresh temporary file inside `folder` and verifies its signature.
    // Gives the temporary file's path; on any failure nothing is left behind.
    virtual Result<std::filesystem::path> download(const Release& release,
                                                   const std::filesystem::path& folder) = 0;

    // Checks the signature of a package file again: key id, signature, trusted comment and, with
    // `require_signed_version`, its "version:<release version>" token.
    virtual Status verify(const Release& release, const std::filesystem::path& package) = 0;

    // Replaces the bundle with the one in the package (see install.hpp). A failure leaves the old
    // bundle in place; a kill at any instant leaves the old or the new one.
    virtual Status install(const Release& release, const std::filesystem::path& package) = 0;
};

// Where the updater looks and what it trusts, taken from the application record.
struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;               // base64 of a minisign public-key file
    bool require_signed_version = true;
    std::string ca_file;              // empty: the system's CA store
    std::string current_version;
    std::string target = "linux";     // "{{target}}"
    std::string arch = "x86_64";      // "{{arch}}"
    std::string bundle_type = "app";  // "{{bundle_type}}"
    std::filesystem::path bundle;     // the bundle that install replaces
    // The executable inside Contents/MacOS when the new bundle's Info.plist names none; empty:
    // the one the current bundle's Info.plist names.
    std::string executable_name;

    // Transfer limits: a connection not made within the connect time-out, or a transfer that
    // receives nothing for `stall_seconds`, fails. Tests shorten them.
    long connect_timeout_seconds = 15;
    long stall_seconds = 30;                         // nothing received for this long fails
    std::uint64_t manifest_limit = 1 << 20;          // bytes
    std::uint64_t package_limit = std::uint64_t{4} << 30;
};

// The real updater: HTTPS through libcurl, minisign signatures through libsodium, tar.gz
// packages through libarchive.
std::shared_ptr<Updater> make_updater(UpdaterConfig config);

// Starts the bundle's executable again, detached in a new session, with the current environment.
Status relaunch(const std::filesystem::path& bundle, const std::string& executable_name);

}  // namespace platform
