#pragma once
// minisign public keys and signatures, checked with libsodium.
//
// A signature file is four lines: an untrusted comment; base64 of the algorithm ("ED": Ed25519
// over the BLAKE2b-512 hash of the file, "Ed": legacy, over the file itself), the 8-byte key id
// and the 64-byte signature; "trusted comment: " and its text; base64 of the 64-byte global
// signature over (signature || trusted comment text). The key and the signature reach us as
// base64 of those files, as the application record and the manifest carry them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "platform/result.hpp"

namespace platform::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Hash = std::array<std::uint8_t, 64>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = true;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<PublicKey> parse_public_key(std::string_view base64_of_file);
Result<Signature> parse_signature(std::string_view base64_of_file);

// The key id as minisign prints it ("3294C0709F6C9E92").
std::string key_id_text(const KeyId& id);

// BLAKE2b-512 fed piece by piece, so a package is hashed as it arrives.
class Prehash {
public:
    Prehash();
    void update(const void* data, std::size_t size);
    Hash finish();

private:
    crypto_generichash_state state_;
};

// Key id, then the signature over the hash ("ED") or over `message` ("Ed"), then the global
// signature over the trusted comment.
Status check_signature(const Signature& sig, const PublicKey& key, const Hash* hash,
                       std::span<const std::uint8_t> message);

// The trusted comment must hold the whitespace-separated token "version:<version>".
Status check_signed_version(const Signature& sig, std::string_view version);

// Legacy "Ed" signatures cover the bytes themselves, so the whole package is held in memory to
// check one; a larger package is refused.
inline constexpr std::uint64_t legacy_signature_limit = std::uint64_t{256} << 20;

// How much of the package is read at a time while it is checked: blocks that stay in the cache
// between the read and the hash (bench/updater measures the sizes).
inline constexpr std::size_t verify_block_size = std::size_t{64} << 10;

// Reads the open file `fd` from offset 0 to its end and checks what was read against the
// signature: hashed piece by piece for "ED", held in memory for legacy "Ed". Nothing is mapped,
// so a file that another process cuts short while it is read gives a failed check, never a
// SIGBUS. More than `limit` bytes are refused. With `copy` >= 0 every byte read is also written
// there, so the caller holds exactly the bytes that were checked; a failed write carries its errno
// in the error's code. A thread of its own reads (and copies) while the caller's thread hashes.
Status verify_descriptor(int fd, const Signature& sig, const PublicKey& key, std::uint64_t limit,
                         int copy = -1, std::size_t block_size = verify_block_size);

// Opens `file` without blocking and without following a symlink, requires a regular file, and
// checks it with verify_descriptor.
Status verify_file(const std::filesystem::path& file, const Signature& sig, const PublicKey& key,
                   std::uint64_t limit);

}  // namespace platform::updater
