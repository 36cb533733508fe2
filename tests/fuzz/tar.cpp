// Unpacking an update package into a fresh folder. The input is a tar.gz, or a bare tar that is
// wrapped here in a gzip member of stored blocks, so that the fuzzer's changes reach the tar
// reader rather than dying in the inflater. Nothing is ever written outside the folder.
#include <isa-l/crc.h>
#include <unistd.h>

#include <filesystem>

#include "platform/updater/package.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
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
    int fd = fuzz::memory_file(gzipped ? input : std::string_view(gzip_stored(input)));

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
