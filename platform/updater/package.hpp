#pragma once
// Unpacking an update package: a tar.gz holding one `<name>.app` folder. Every entry is checked
// before libarchive writes it: no absolute paths, no "..", one top-level bundle, only files,
// folders and symlinks (hard links only to files already unpacked inside the bundle), no symlink
// whose target leaves the bundle, no entry written through a symlink, no owner, no set-id bits.
// The gzip layer is inflated on a thread of its own (gzip_stream.hpp) while the calling thread
// parses the tar stream and writes the files.
//
// A small package may expand enormously (a gzip bomb): the total size of the entries and their
// number are capped, and unpacking stops at the first entry past either cap, before writing it.
// The inflated stream as a whole is capped too, so one that yields no entries cannot run on.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::updater {

struct UnpackLimits {
    std::uint64_t bytes = std::uint64_t{1} << 30;  // all file contents together
    std::uint64_t entries = 200'000;               // files, folders and links
};

class Flusher;

struct Unpacked {
    std::filesystem::path bundle;
    std::vector<std::filesystem::path> folders;  // every folder written, `into` among them
};

// Unpacks the package read from `package_fd` (from offset 0) into `into`, an empty folder whose
// path has no symlinks in it. With a flusher, every regular file is handed to it as it is
// written; the folders are the caller's to flush. On failure what was written stays in `into`;
// the caller removes it.
Result<Unpacked> unpack_package(int package_fd, const std::filesystem::path& into,
                                const UnpackLimits& limits, Flusher* flusher = nullptr);

// What a bundle says about itself in Contents/Info.plist.
struct BundleIdentity {
    std::string executable;  // CFBundleExecutable
    std::string version;     // CFBundleShortVersionString
};

// Fails unless Contents/Info.plist names the executable and the version, and
// Contents/MacOS/<executable> is a regular file with its execute bits.
Result<BundleIdentity> check_bundle_shape(const std::filesystem::path& bundle);

}  // namespace platform::updater
