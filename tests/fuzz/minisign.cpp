// minisign public keys and signatures, as the record and the manifest carry them (base64 of the
// file). The input is tried as both, as it is and in base64 (so that the fuzzer's changes to a
// key or signature file reach the parser); a signature that parses is checked.
#include <sodium.h>

#include "platform/updater/minisign.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

void try_text(std::string_view text, const std::uint8_t* data, std::size_t size) {
    using namespace platform::updater;
    if (auto key = parse_public_key(text)) (void)key_id_text(key->key_id);
    auto signature = parse_signature(text);
    if (!signature) return;
    PublicKey key;
    key.key_id = signature->key_id;  // so the check goes on past the key id
    Prehash prehash;
    prehash.update(data, size);
    Hash hash = prehash.finish();
    auto message = std::span<const std::uint8_t>(data, size);
    fuzz::require(!check_signature(*signature, key, &hash, message),
                  "a signature checked against a key of zeros");
    (void)check_signed_version(*signature, "1.42.0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodium_ready = sodium_init() >= 0;
    fuzz::require(sodium_ready, "libsodium did not start");
    try_text(fuzz::text_of(data, size), data, size);
    std::string encoded(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);  // its terminating zero
    try_text(encoded, data, size);
    return 0;
}
