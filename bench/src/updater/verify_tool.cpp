// One signature check of a package file, as a whole process: what bench/updater times beside
// `minisign -Vm`. Links only what the check needs.
//   updater-verify PACKAGE SIGNATURE_FILE PUBLIC_KEY_FILE [--copy]
// --copy: as the exit does, every byte read also goes into a nameless file beside the package.
// VARNEX_VERIFY_CHUNK_KIB in the environment: read that much at a time instead of the default.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/files.hpp"
#include "platform/updater/minisign.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "updater-verify: %s\n", message.c_str());
    return 1;
}

std::string base64_of(const char* file) {
    auto text = platform::files::read_small(file, 1 << 16, platform::files::Links::follow);
    if (!text) return {};
    std::string out(sodium_base64_encoded_len(text->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text->data()),
                      text->size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace platform::updater;
    if (argc < 4)
        return fail("usage: updater-verify PACKAGE SIGNATURE_FILE PUBLIC_KEY_FILE [--copy]");
    const bool copy = argc > 4 && std::strcmp(argv[4], "--copy") == 0;
    if (sodium_init() < 0) return fail("libsodium");
    auto key = parse_public_key(base64_of(argv[3]));
    if (!key) return fail(key.error().message);
    auto sig = parse_signature(base64_of(argv[2]));
    if (!sig) return fail(sig.error().message);
    auto package = platform::files::open_regular(argv[1], platform::files::Links::follow);
    if (!package) return fail(package.error().message);
    platform::files::Descriptor beside;
    if (copy) {
        auto file = platform::files::unnamed_file(std::filesystem::path(argv[1]).parent_path());
        if (!file) return fail(file.error().message);
        beside = std::move(*file);
    }
    std::size_t block = verify_block_size;
    if (const char* kib = std::getenv("VARNEX_VERIFY_CHUNK_KIB"))
        block = std::size_t(std::atol(kib)) << 10;
    auto verified = verify_descriptor(package->get(), *sig, *key, std::uint64_t{4} << 30,
                                      copy ? beside.get() : -1, block);
    if (!verified) return fail(verified.error().message);
    return 0;
}
