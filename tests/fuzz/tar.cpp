// Unpacking an update package into a fresh folder. The input is a tar.gz, or a bare tar that is
// wrapped here in a gzip member of stored blocks with every header's checksum made right, so
// that the fuzzer's changes (a size, a type, a pax record) reach the tar reader rather than dying
// in the inflater or at the checksum. Nothing is ever written outside the folder.
#include <isa-l/crc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/updater/package.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Each header block's checksum as tar writes it, over the headers one after another until an
// empty block or a size that does not read as octal.
std::string with_checksums(std::string_view tar) {
    std::string out(tar);
    std::size_t at = 0;
    while (out.size() - at >= 512) {
        char* header = out.data() + at;
        if (std::all_of(header, header + 512, [](char c) { return c == 0; })) break;
        std::uint64_t size = 0;
        bool octal = false;
        for (int i = 124; i < 136 && header[i] != 0 && header[i] != ' '; ++i) {
            if (header[i] < '0' || header[i] > '7' || size > (std::uint64_t{1} << 40)) return out;
            size = size * 8 + static_cast<std::uint64_t>(header[i] - '0');
            octal = true;
        }
        if (!octal) break;
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(header[i]);
        std::snprintf(header + 148, 8, "%06o", sum & 0777777);  // its zero, then the space
        std::uint64_t next = at + 512 + (size + 511) / 512 * 512;
        if (next > out.size()) break;
        at = next;
    }
    return out;
}

std::string gzip_stored(std::string_view bytes) {
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t at = 0;
    do {
        std::size_t n = std::min<std::size_t>(bytes.size() - at, 65535);
        bool last = at + n == bytes.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(bytes.substr(at, n));
        at += n;
    } while (at < bytes.size());
    append_le32(out, crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size()));
    append_le32(out, static_cast<std::uint32_t>(bytes.size()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fuzz::Scratch scratch;
    auto input = fuzz::text_of(data, size);
    bool gzipped = input.size() >= 2 && input[0] == '\x1f' && input[1] == '\x8b';
    int fd =
        fuzz::memory_file(gzipped ? input : std::string_view(gzip_stored(with_checksums(input))));

    const fs::path into = scratch.folder() / "into";
    fs::create_directory(into);
    platform::updater::UnpackLimits limits{std::uint64_t{8} << 20, 2000};
    auto unpacked = platform::updater::unpack_package(fd, into, limits);
    ::close(fd);
    if (unpacked) (void)platform::updater::check_bundle_shape(unpacked->bundle);

    for (const auto& entry : fs::directory_iterator(scratch.folder()))
        fuzz::require(entry.path() == into, "the package wrote beside its folder");
    std::error_code ignored;
    fs::remove_all(into, ignored);
    return 0;
}
