// Measures the updater's pieces for bench/updater, which prepares the files and prints the
// comparison with minisign and tar.
//   updater-bench verify PACKAGE SIGNATURE_FILE PUBLIC_KEY_FILE RUNS
//   updater-bench install PACKAGE BUNDLE RUNS durable|fast   (the package's bundle is 1.42.0)
//   updater-bench download URL CA_FILE PUBLIC_KEY_FILE SIGNATURE_FILE FOLDER

#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/files.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads in binary mode, so the bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// sodium_base64_encoded_len counts the terminating NUL as well: 3 bytes need 4 characters, so it
// returns 5. sodium_bin2base64 writes that NUL into the string's last place, and pop_back takes it
// off again.
std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's peak resident size in KiB, or -1 when the status file has no such line. The 6
// skips the label "VmHWM:"; atol passes over the blanks after it and stops at the unit.
long vm_hwm_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A fresh old bundle to be replaced.
void make_old_bundle(const fs::path& bundle) {
    // Whatever BUNDLE names is deleted, so each run replaces the same one-file bundle and not the
    // result of the run before.
    fs::remove_all(bundle);
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/MacOS/varnex") << "#!/bin/sh\n";
    fs::permissions(bundle / "Contents/MacOS/varnex", fs::perms(0755));
}

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "updater-bench: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) return fail("libsodium");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "verify" && argc == 6) {
        platform::UpdaterConfig config;
        // The file's whole text is encoded, not a single line picked out of it.
        config.pubkey = base64(read_file(argv[4]));
        config.require_signed_version = false;
        auto updater = platform::make_updater(config);
        platform::Release release{"0.0.0", std::nullopt, "", "https://x/", base64(read_file(argv[3]))};
        // Higher than any real time, so the first run always replaces it. The fastest run is kept,
        // as the one least disturbed by other work on the machine.
        double best = 1e18;
        for (int i = 0; i < std::atoi(argv[5]); ++i) {
            auto start = Clock::now();
            auto s = updater->verify(release, argv[2]);
            // Taken before the result is looked at, so only the call itself is timed.
            double t = ms_since(start);
            if (!s) return fail(s.error().message);
            best = std::min(best, t);
        }
        std::printf("%.1f\n", best);
        return 0;
    }
    if (mode == "install" && argc == 6) {
        platform::updater::InstallOptions options;
        // Only the exact word "durable" turns this on; any other word counts as fast.
        options.durable = std::strcmp(argv[5], "durable") == 0;
        double best = 1e18;
        // Opened once and passed to every run, so opening the package is not part of the time.
        auto package = platform::files::open_regular(argv[2], platform::files::Links::follow);
        if (!package) return fail(package.error().message);
        for (int i = 0; i < std::atoi(argv[4]); ++i) {
            // Has to come before the clock starts, or removing and rebuilding the old bundle would
            // count as install time.
            make_old_bundle(argv[3]);
            auto start = Clock::now();
            auto r = platform::updater::install_package(package->get(), argv[3], "1.42.0", options);
            double t = ms_since(start);
            if (!r) return fail(r.error().message);
            best = std::min(best, t);
        }
        std::printf("%.1f\n", best);
        return 0;
    }
    if (mode == "download" && argc == 7) {
        platform::UpdaterConfig config;
        config.pubkey = base64(read_file(argv[4]));
        config.ca_file = argv[3];
        config.require_signed_version = false;
        auto updater = platform::make_updater(config);
        platform::Release release{"0.0.0", std::nullopt, "", argv[2], base64(read_file(argv[5]))};
        auto start = Clock::now();
        auto file = updater->download(release, argv[6]);
        double t = ms_since(start);
        if (!file) return fail(file.error().message);
        // Both memory figures are peaks over the whole life of the process, setup included, so
        // reading them after the download loses nothing.
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.1f %ld %ld %ju\n", t, vm_hwm_kib(), usage.ru_maxrss, std::uintmax_t(fs::file_size(*file)));
        // The size printed above is read from this file, so it can go only now.
        fs::remove(*file);
        return 0;
    }
    // A known mode with the wrong number of arguments ends up here too.
    return fail("usage: see the top of updater_bench.cpp");
}
