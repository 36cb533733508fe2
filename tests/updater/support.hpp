#pragma once
// Real parts for the updater tests: temporary folders, minisign key pairs and signatures made by
// the minisign program, bundles and tar.gz packages (hostile ones too), and an HTTPS server on
// 127.0.0.1 with a CA made by openssl for the run.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"

namespace testing_support {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& text, fs::perms perms = fs::perms(0644));
std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

// Runs a program (argv[0] looked up on PATH); aborts the test on a start failure.
struct Ran {
    int status;
    std::string output;
};
Ran run(const std::vector<std::string>& argv,
        const std::optional<std::string>& input = std::nullopt);

struct KeyPair {
    fs::path secret, pub;
    std::string pubkey_base64;  // as the application record carries it
};
KeyPair make_key_pair(const fs::path& dir, const std::string& name);

// Base64 of the signature file minisign makes for `file`.
std::string sign(const KeyPair& key, const fs::path& file, const std::string& trusted_comment,
                 bool legacy = false);

// A bundle folder with Info.plist (naming `executable` and `version`), the executable and a
// marker file holding `marker`.
void make_bundle(const fs::path& bundle, const std::string& marker,
                 const std::string& executable = "varnex", const std::string& version = "1.42.0");

// One tar entry, for hand-made (and hostile) packages.
struct TarEntry {
    enum Kind { file, folder, symlink, hardlink, fifo, device } kind;
    std::string path;
    std::string content_or_target;  // file content, or the link target
    unsigned mode = 0644;
};
void write_tar_gz(const fs::path& package, const std::vector<TarEntry>& entries);
// The same entries as an uncompressed tar stream, to cut where a test needs it, and any bytes
// gzip-compressed into a file.
std::string tar_bytes(const std::vector<TarEntry>& entries);
void write_gz(const fs::path& file, const std::string& bytes);

// A valid package for `name`.app whose marker file holds `marker`.
std::vector<TarEntry> bundle_entries(const std::string& name, const std::string& marker,
                                     const std::string& executable = "varnex",
                                     const std::string& version = "1.42.0");

// Open the package as the exit does (one descriptor, no link followed, a regular file) and
// install from it.
platform::Status install_from(platform::Updater& updater, const platform::Release& release,
                              const fs::path& package);
platform::Result<platform::updater::InstallOutcome> install_package_from(
    const fs::path& package, const fs::path& bundle, const std::string& version = "1.42.0",
    const platform::updater::InstallOptions& options = {});

class HttpsServer {
public:
    explicit HttpsServer(const fs::path& root);
    ~HttpsServer();
    std::string url(const std::string& path) const;  // "https://127.0.0.1:N" + path
    const fs::path& ca_file() const { return ca_; }
    const fs::path& root() const { return root_; }
    int port() const { return port_; }

private:
    TempDir certs_;
    fs::path root_, ca_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace testing_support
