// One download of a package over HTTPS through the updater, with its memory watched: a thread
// samples the process's unique set size (private pages, /proc/self/smaps_rollup) every
// millisecond while the transfer runs.
//   updater-download URL CA_FILE PUBLIC_KEY_FILE SIGNATURE_FILE FOLDER
// Prints "<ms> <peak USS KiB> <USS KiB after> <bytes> <peak private dirty KiB>". The unique set
// counts a library's clean pages too while no other process maps it; the dirty part is what the
// process itself wrote (heap, stacks, buffers).

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/updater/updater.hpp"

namespace fs = std::filesystem;

namespace {

std::string base64_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

struct Private {
    long uss = 0, dirty = 0;
};

Private private_kib() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    Private p;
    while (std::getline(rollup, line)) {
        const long kib = std::atol(line.c_str() + line.find(':') + 1);
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Hugetlb:", 0) == 0)
            p.uss += kib;
        if (line.rfind("Private_Dirty:", 0) == 0) {
            p.uss += kib;
            p.dirty += kib;
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || sodium_init() < 0) {
        std::fprintf(stderr,
                     "usage: updater-download URL CA_FILE PUBLIC_KEY_FILE SIGNATURE_FILE FOLDER\n");
        return 2;
    }
    platform::UpdaterConfig config;
    config.pubkey = base64_of(argv[3]);
    config.ca_file = argv[2];
    config.require_signed_version = false;
    auto updater = platform::make_updater(config);
    platform::Release release{"0.0.0", std::nullopt, "", argv[1], base64_of(argv[4])};

    std::atomic<bool> done{false};
    std::atomic<long> peak{0}, peak_dirty{0};
    auto sample = [&] {
        Private now = private_kib();
        if (now.uss > peak.load()) peak.store(now.uss);
        if (now.dirty > peak_dirty.load()) peak_dirty.store(now.dirty);
    };
    sample();
    std::thread sampler([&] {
        while (!done.load()) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto start = std::chrono::steady_clock::now();
    auto file = updater->download(release, argv[5]);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    done.store(true);
    sampler.join();
    if (!file) {
        std::fprintf(stderr, "updater-download: %s\n", file.error().message.c_str());
        return 1;
    }
    sample();
    std::printf("%.1f %ld %ld %ju %ld\n", ms, peak.load(), private_kib().uss,
                std::uintmax_t(fs::file_size(*file)), peak_dirty.load());
    fs::remove(*file);
    return 0;
}
