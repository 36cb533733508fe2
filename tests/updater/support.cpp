/*
 * Produces the files, signatures and server that the updater tests work on, using the same outside
 * programs and libraries a real release would meet. Lists of TarEntry pass through add_entries
 * into libarchive and end up as a gzip package or as plain tar bytes in memory. Keys, signatures
 * and certificates come from child processes started through run, and their output goes into the
 * exception when they fail. HttpsServer builds its certificates first, then starts node and waits
 * for its port, and its destructor ends the process. The two install functions instead hand errors
 * back as results, so a test can check them.
 */
#include "tests/updater/support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files/files.hpp"
#include "tools/release/child.hpp"

// POSIX leaves this declaration to the program. HttpsServer passes it on so that node inherits the
// test's environment.
extern char** environ;

namespace testing_support {

// An unset and an empty TMPDIR both lead to /tmp. mkdtemp writes the unique name over the X
// characters in place, so it needs the string's own mutable buffer.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnex-updater-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Resolves links in the base folder: if TMPDIR is a link to /data, path_ starts with /data.
    // Paths built from it then match those that code under test has resolved.
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing, which inside a destructor
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& file, const std::string& text, fs::perms perms) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the permissions change.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // Sets the mode exactly as given, whatever the umask made of it at creation. Tests can
    // therefore rely on 0755 for executables.
    fs::permissions(file, perms);
}

std::string base64(const std::string& bytes) {
    // The computed length includes a terminating NUL: 3 bytes need 4 characters, so the buffer
    // gets 5. The pop_back below drops the extra one.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string unbase64(const std::string& text) {
    // Four characters decode to at most three bytes, so the length of the text is always enough
    // room. The resize at the end cuts it to the n bytes really decoded.
    std::string out(text.size(), '\0');
    std::size_t n = 0;
    // With no ignore list and no end pointer, the whole text has to be base64: even a trailing
    // newline makes this fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("bad base64 in a test fixture");
    out.resize(n);
    return out;
}

// A program that ran and exited with an error is not an exception here. Its status and output go
// back to the caller, who must check them.
Ran run(const std::vector<std::string>& argv, const std::optional<std::string>& input) {
    auto done = release::run_program(argv, input);
    if (!done) throw std::runtime_error(done.error().message);
    return {done->exit_status, done->output};
}

KeyPair make_key_pair(const fs::path& dir, const std::string& name) {
    KeyPair key{dir / (name + ".key"), dir / (name + ".pub"), ""};
    // -W makes a secret key without a password, so neither this call nor a later signing stops at
    // a prompt. -f lets a name be used again in the same folder.
    Ran r = run({"minisign", "-G", "-W", "-f", "-p", key.pub.string(), "-s", key.secret.string()});
    if (r.status != 0) throw std::runtime_error("minisign -G failed: " + r.output);
    // Encodes the whole .pub file, comment line included, not just the key line inside it.
    key.pubkey_base64 = base64(read_file(key.pub));
    return key;
}

std::string sign(const KeyPair& key, const fs::path& file, const std::string& trusted_comment,
                 bool legacy) {
    fs::path sig = file;
    // Appends to the full name, so package.tar.gz becomes package.tar.gz.minisig. Replacing the
    // extension would lose the .gz.
    sig += ".minisig";
    std::vector<std::string> argv = {"minisign", "-S",           "-s", key.secret.string(),
                                     "-m",       file.string(),  "-x", sig.string(),
                                     "-t",       trusted_comment};
    // Index 2 is just after -S, so the command becomes minisign -S -l -s and so on. -l signs the
    // file itself instead of its hash.
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    Ran r = run(argv);
    if (r.status != 0) throw std::runtime_error("minisign -S failed: " + r.output);
    return base64(read_file(sig));
}

// Both values go into the XML as they are, so they must not contain < or &.
static std::string info_plist(const std::string& executable, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleName</key><string>Varnex</string>\n"
           "  <key>CFBundleExecutable</key><string>" +
           executable +
           "</string>\n"
           "  <key>CFBundleShortVersionString</key><string>" +
           version +
           "</string>\n"
           "</dict>\n</plist>\n";
}

void make_bundle(const fs::path& bundle, const std::string& marker, const std::string& executable,
                 const std::string& version) {
    write_file(bundle / "Contents" / "Info.plist", info_plist(executable, version));
    // The one file here that needs the executable bit; the others take the 0644 default of
    // write_file.
    write_file(bundle / "Contents" / "MacOS" / executable, "#!/bin/sh\nexit 0\n", fs::perms(0755));
    write_file(bundle / "Contents" / "Resources" / "marker", marker);
}

// The same tree that make_bundle writes to disk, as tar entries under name.app. Each folder comes
// before what it holds, so an extractor that works in order finds the parent in place.
std::vector<TarEntry> bundle_entries(const std::string& name, const std::string& marker,
                                     const std::string& executable, const std::string& version) {
    const std::string top = name + ".app";
    return {
        {TarEntry::folder, top + "/", "", 0755},
        {TarEntry::folder, top + "/Contents/", "", 0755},
        {TarEntry::file, top + "/Contents/Info.plist", info_plist(executable, version)},
        {TarEntry::folder, top + "/Contents/MacOS/", "", 0755},
        {TarEntry::file, top + "/Contents/MacOS/" + executable, "#!/bin/sh\nexit 0\n", 0755},
        {TarEntry::folder, top + "/Contents/Resources/", "", 0755},
        {TarEntry::file, top + "/Contents/Resources/marker", marker},
    };
}

// Paths, modes and link targets go in exactly as given, without any check, which is what lets a
// test describe a hostile package.
static void add_entries(archive* out, const std::vector<TarEntry>& entries) {
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        // A fixed time keeps the clock out of the archive, so repeated runs do not differ by it.
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.kind) {
            case TarEntry::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The tar header carries the size, so it must be known before the header is
                // written; libarchive accepts no more body than was announced.
                archive_entry_set_size(entry, la_int64_t(e.content_or_target.size()));
                break;
            case TarEntry::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case TarEntry::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content_or_target.c_str());
                break;
            case TarEntry::hardlink:
                // A hard link is a regular-file entry with a link target. It gets no size and no
                // body, since the content belongs to the file it names.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content_or_target.c_str());
                break;
            case TarEntry::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
            case TarEntry::device:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
        }
        archive_write_header(out, entry);
        // Only files have a body. For links the same member holds the target, which is already in
        // the header.
        if (e.kind == TarEntry::file)
            archive_write_data(out, e.content_or_target.data(), e.content_or_target.size());
        archive_entry_free(entry);
    }
}

void write_tar_gz(const fs::path& package, const std::vector<TarEntry>& entries) {
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    if (archive_write_open_filename(out, package.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write test package");
    add_entries(out, entries);
    // Closing writes the tar end marker and the gzip trailer; without it the package would be cut
    // short.
    archive_write_close(out);
    archive_write_free(out);
}

// libarchive's write callback, where text is the string given to archive_write_open. Returning the
// full size reports the block as completely taken.
static la_ssize_t append_to_string(archive*, void* text, const void* data, size_t size) {
    static_cast<std::string*>(text)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

std::string tar_bytes(const std::vector<TarEntry>& entries) {
    std::string tar;
    archive* out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    // Turns off padding of the last block. 1536 bytes of tar would otherwise grow to 10240, and a
    // test that cuts the stream near its end would cut only padding.
    archive_write_set_bytes_in_last_block(out, 1);
    if (archive_write_open(out, &tar, nullptr, append_to_string, nullptr) != ARCHIVE_OK)
        throw std::runtime_error("cannot write test tar");
    add_entries(out, entries);
    archive_write_close(out);
    archive_write_free(out);
    return tar;
}

void write_gz(const fs::path& file, const std::string& bytes) {
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    // The raw format adds no framing and takes a single regular-file entry, so the compressed
    // content is exactly the given bytes, whether or not they form a tar. The entry's name is not
    // stored.
    archive_write_set_format_raw(out);
    if (archive_write_open_filename(out, file.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write test gzip file");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_size(entry, la_int64_t(bytes.size()));
    archive_write_header(out, entry);
    archive_write_data(out, bytes.data(), bytes.size());
    archive_entry_free(entry);
    archive_write_close(out);
    archive_write_free(out);
}

platform::Status install_from(platform::Updater& updater, const platform::Release& release,
                              const fs::path& package) {
    // The opened file lives until this function returns, so the descriptor stays valid for the
    // whole install. A refused link or a special file comes back as the error.
    auto opened = platform::files::open_regular(package, platform::files::Links::refuse);
    if (!opened) return opened.error();
    return updater.install(release, opened->get());
}

platform::Result<platform::updater::InstallOutcome> install_package_from(
    const fs::path& package, const fs::path& bundle, const std::string& version,
    const platform::updater::InstallOptions& options) {
    auto opened = platform::files::open_regular(package, platform::files::Links::refuse);
    if (!opened) return opened.error();
    return platform::updater::install_package(opened->get(), bundle, version, options);
}

// ca_ is built from certs_, which works because certs_ is declared first in the class and members
// are initialized in that order.
HttpsServer::HttpsServer(const fs::path& root) : root_(root), ca_(certs_ / "ca.crt") {
    const fs::path ca_key = certs_ / "ca.key", key = certs_ / "server.key",
                   csr = certs_ / "server.csr", cert = certs_ / "server.crt",
                   ext = certs_ / "server.ext";
    auto must = [](const Ran& r, const char* what) {
        if (r.status != 0) throw std::runtime_error(std::string(what) + ": " + r.output);
    };
    // Makes a self-signed CA that is good for two days. CA:TRUE and keyCertSign are what allow it
    // to sign the server certificate. -nodes leaves the key unencrypted, so nothing asks for a
    // passphrase.
    must(run({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              ca_key.string(),
              "-out",
              ca_.string(),
              "-days",
              "2",
              "-subj",
              "/CN=Varnex Test CA",
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"}),
         "openssl CA");
    must(run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", key.string(), "-out", csr.string(), "-subj", "/CN=127.0.0.1"}),
         "openssl request");
    // Clients check an IP address in a URL against the certificate's IP alternative names, so the
    // subject from the request alone would not do. The file is handed over by -extfile below.
    write_file(
        ext,
        "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    must(run({"openssl", "x509", "-req", "-in", csr.string(), "-CA", ca_.string(), "-CAkey",
              ca_key.string(), "-CAcreateserial", "-out", cert.string(), "-days", "2", "-extfile",
              ext.string()}),
         "openssl certificate");

    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of node. If node inherited in[1], closing
    // stdin_ would not give it an end of file. The copies made by dup2 lose the flag, so
    // descriptors 0 and 1 survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"node", VARNEX_TEST_HTTPS_SERVER, cert.string(), key.string(),
                                     root_.string()};
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    // The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp returns its error code instead of setting errno. The code is checked only after
    // the child's pipe ends are closed here.
    int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (spawned != 0) throw std::runtime_error("cannot start node");
    // Reading up to the newline blocks until the server reports its port, so no test connects too
    // early. If node exits first, the read meets the end of the pipe, because the parent's copy of
    // out[1] is closed, and the prefix check below fails.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("port ", 0) != 0)
        throw std::runtime_error("the HTTPS server did not start: " + line);
    // Skips the five characters of "port ": from "port 40123" it takes 40123.
    port_ = std::stoi(line.substr(5));
}

HttpsServer::~HttpsServer() {
    // Ends the server's standard input first, then sends SIGTERM, and waits so that no zombie
    // process is left behind. The pid check matters because kill with -1 would signal every
    // process the user may signal.
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
    }
}

// The path must start with a slash, as it directly follows the port. The host is the address named
// in the certificate; localhost would not match it.
std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testing_support
