/*
 * Parses minisign key and signature files and checks a package against them. The parsers undo the
 * outer base64, split the text into lines and decode the binary lines into fixed-size fields;
 * check_signature works on those fields alone. verify_descriptor feeds it: a reader thread fills a
 * ring of blocks, the calling thread hashes or collects them, and the signature is checked only
 * once the whole file has gone through. check_signed_version is a separate step that reads the
 * trusted comment, so its answer means something only after check_signature has accepted the same
 * Signature.
 */
#include "platform/updater/minisign.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/files.hpp"
#include "platform/updater/block_ring.hpp"
#include "platform/updater/write_all.hpp"

namespace platform::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

void ensure_sodium() {
    // A function-local static, so sodium_init runs once even when several threads arrive here
    // first.
    static const int ready = sodium_init();
    (void)ready;
}

// `ignore`: characters skipped inside the text (line breaks of the outer encoding).
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text, const char* ignore) {
    // Three bytes for every four characters, plus room for a partial last group: 56 characters
    // give a buffer of 45 bytes for the 42 of a key line. Because `end` is passed, libsodium stops
    // quietly at the first character it cannot use, so only comparing `end` with the end of the
    // text catches trailing rubbish.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Accepts LF and CRLF and drops empty lines at the end only: "a\r\nb\n\n" gives {"a", "b"}, while
// an empty line in the middle stays and counts. The results are views into `text`, so the decoded
// buffer must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_of_file) {
    ensure_sodium();
    auto file = from_base64(base64_of_file, " \t\r\n");
    if (!file) return fail("the public key is not valid base64");
    auto lines =
        lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 2 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix)
        return fail("the public key is not a minisign public-key file");
    auto raw = from_base64(lines[1], nullptr);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. The exact size is what makes the
    // fixed offsets of the copies below valid.
    if (!raw || raw->size() != 42) return fail("the public key's key line is malformed");
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("the public key is not an Ed25519 key");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<Signature> parse_signature(std::string_view base64_of_file) {
    ensure_sodium();
    auto file = from_base64(base64_of_file, " \t\r\n");
    if (!file) return fail("the signature is not valid base64");
    auto lines =
        lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 4) return fail("the signature is not a minisign signature file");
    if (lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix)
        return fail("the signature file has no untrusted comment line");
    if (lines[2].substr(0, trusted_prefix.size()) != trusted_prefix)
        return fail("the signature file has no trusted comment line");
    auto raw = from_base64(lines[1], nullptr);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    if (!raw || raw->size() != 74) return fail("the signature line is malformed");
    auto global = from_base64(lines[3], nullptr);
    if (!global || global->size() != 64) return fail("the global signature line is malformed");

    Signature sig;
    // The case of the second letter alone decides whether the signature covers the hash or the
    // file itself.
    if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        sig.prehashed = true;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        sig.prehashed = false;
    } else {
        return fail("the signature uses an unknown algorithm");
    }
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Kept to the last character, without the prefix: the global signature covers exactly this
    // text, so trimming it would make the check fail.
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

std::string key_id_text(const KeyId& id) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Printed from the last byte to the first, as the id is stored little-endian: the bytes 92 9E
    // 6C 9F 70 C0 94 32 read "3294C0709F6C9E92".
    for (std::size_t i = id.size(); i-- > 0;) {
        out += hex[id[i] >> 4];
        out += hex[id[i] & 15];
    }
    return out;
}

Prehash::Prehash() {
    ensure_sodium();
    // No key and 64 bytes of output; finish must ask for the same length, which the size of Hash
    // ensures.
    crypto_generichash_init(&state_, nullptr, 0, 64);
}

void Prehash::update(const void* data, std::size_t size) {
    crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
}

Hash Prehash::finish() {
    Hash hash;
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

Status check_signature(const Signature& sig, const PublicKey& key, const Hash* hash,
                       std::span<const std::uint8_t> message) {
    ensure_sodium();
    // Compared first so that a package signed with a different key is reported as such, with both
    // ids, and not as a damaged package.
    if (sig.key_id != key.key_id)
        return fail("the package is signed by another key (key id " + key_id_text(sig.key_id) +
                    ", expected " + key_id_text(key.key_id) + ")");
    const unsigned char* data = message.data();
    std::size_t size = message.size();
    // A prehashed signature ignores `message` and needs `hash`; a legacy one does the reverse.
    if (sig.prehashed) {
        if (!hash) return fail("no hash of the package to check");
        data = hash->data();
        size = hash->size();
    }
    if (crypto_sign_verify_detached(sig.signature.data(), data, size, key.key.data()) != 0)
        return fail("the package does not match its signature");

    // The global signature covers the 64 signature bytes followed by the comment text. This ties
    // the comment to this very signature: one taken from another signature file of the same key
    // does not pass.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return fail("the signature's trusted comment does not match its global signature");
    return {};
}

Status check_signed_version(const Signature& sig, std::string_view version) {
    const std::string wanted = "version:" + std::string(version);
    std::string_view rest = sig.trusted_comment;
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!rest.empty()) {
        while (!rest.empty() && space(rest.front())) rest.remove_prefix(1);
        std::size_t n = 0;
        while (n < rest.size() && !space(rest[n])) ++n;
        // Whole tokens are compared, so for version 1.2.3 the comment "timestamp:5 version:1.2.3"
        // passes and "version:1.2.30" does not.
        if (n > 0 && rest.substr(0, n) == wanted) return {};
        rest.remove_prefix(n);
    }
    return fail("the signature does not state version " + std::string(version) +
                " (trusted comment: \"" + sig.trusted_comment + "\")");
}

Status verify_descriptor(int fd, const Signature& sig, const PublicKey& key, std::uint64_t limit,
                         int copy, std::size_t block_size) {
    // Legacy packages are collected in memory, so the lower of the two limits applies to them.
    if (!sig.prehashed) limit = std::min(limit, legacy_signature_limit);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Written by the reader before it finishes, read here once the ring ran dry.
    struct Stop {
        int read_error = 0;
        int write_error = 0;
        bool too_large = false;
    } stop;
    BlockRing ring(8, block_size);
    const bool started = ring.start([&](BlockRing& r) {
        std::uint64_t offset = 0;
        for (;;) {
            auto block = r.claim();
            if (block.empty()) return;
            // pread keeps its own offset, so the descriptor's file position neither matters nor
            // moves.
            ssize_t n = ::pread(fd, block.data(), block.size(), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) stop.read_error = errno;
            if (n <= 0) break;
            offset += std::uint64_t(n);
            // Exactly `limit` bytes pass. The block that crosses the limit is neither copied nor
            // hashed, though earlier blocks are already in the copy; the copy therefore counts
            // only when the whole function succeeds.
            if (offset > limit) {
                stop.too_large = true;
                break;
            }
            // Written before it is hashed, from the same block: the copy holds what the hash saw.
            if (copy >= 0 &&
                (stop.write_error = write_all(copy, block.data(), std::size_t(n))) != 0)
                break;
            r.publish(std::size_t(n));
        }
        // End of file and the failures above all arrive here; the fields of `stop` tell the
        // caller's thread which it was.
        r.finish();
    });
    if (!started) return fail("cannot start reading the package");

    Prehash hash;
    std::vector<std::uint8_t> whole;  // legacy only
    if (!sig.prehashed) {
        struct stat st;
        // The size only spares regrowth. What gets checked is what was read, even if the file
        // changed length since.
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            whole.reserve(std::min<std::uint64_t>(st.st_size, limit));
    }
    for (auto block = ring.next(); !block.empty(); block = ring.next()) {
        if (sig.prehashed)
            hash.update(block.data(), block.size());
        else
            whole.insert(whole.end(), block.begin(), block.end());
    }
    // These come before the signature check: after a failed read or copy the data is incomplete,
    // and a mismatch would hide the real cause.
    if (stop.read_error)
        return Error{files::os_error("cannot read the package", stop.read_error), stop.read_error,
                     ErrorKind::local};
    if (stop.write_error)
        return Error{files::os_error("cannot copy the package", stop.write_error), stop.write_error,
                     ErrorKind::local};
    if (stop.too_large)
        return fail(
            std::string(sig.prehashed ? "the package" : "a package with a legacy signature") +
            " is larger than " + std::to_string(limit) + " bytes");
    if (!sig.prehashed) return check_signature(sig, key, nullptr, whole);
    Hash digest = hash.finish();
    return check_signature(sig, key, &digest, {});
}

Status verify_file(const std::filesystem::path& file, const Signature& sig, const PublicKey& key,
                   std::uint64_t limit) {
    auto opened = files::open_regular(file, files::Links::refuse);
    // `opened` owns the descriptor and keeps it open until verify_descriptor has returned.
    if (!opened) return Error{"cannot open " + opened.error().message, opened.error().code};
    return verify_descriptor(opened->get(), sig, key, limit);
}

}  // namespace platform::updater
