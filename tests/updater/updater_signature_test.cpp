// Package signatures made by the real minisign program, checked by the updater's verify.

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/files.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/updater.hpp"
#include "tests/updater/support.hpp"

namespace {

using namespace testing_support;

// One package and two key pairs serve the whole suite, made once before the first test. The tests
// treat the package as read-only: whoever needs changed bytes writes them to another file in the
// same folder. All signatures come from the minisign program and are then checked by the updater's
// code, mostly through the verify helper, which trusts only the first key pair.
class Signatures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        ours = new KeyPair(make_key_pair(dir->path(), "ours"));
        theirs = new KeyPair(make_key_pair(dir->path(), "theirs"));
        std::string bytes;
        // The bytes are the same in every run. The largest product, 199999 * 7919 = 1583792081,
        // still fits an int; the cast keeps its low eight bits after the shift, so i = 1 gives 989
        // and from that 221.
        for (int i = 0; i < 200000; ++i) bytes += char((i * 7919) >> 3);
        write_file(package(), bytes);
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
        delete dir;
    }
    // A function and not a static path, because dir is null until SetUpTestSuite has run.
    static fs::path package() { return dir->path() / "Varnex-1.42.0.app.tar.gz"; }

    // The defaults describe the good case, so a test names only what it changes. A default
    // argument is evaluated at each call, so package() is first asked for once the suite is set
    // up.
    platform::Status verify(const std::string& signature, const std::string& version = "1.42.0",
                            bool require_version = true, const fs::path& file = package()) {
        platform::UpdaterConfig config;
        config.pubkey = ours->pubkey_base64;
        config.require_signed_version = require_version;
        config.current_version = "1.41.0";
        platform::Release release{version, std::nullopt, "", "https://127.0.0.1/p", signature};
        return platform::make_updater(config)->verify(release, file);
    }

    // ASSERT_FALSE leaves only this helper, not the calling test, so the remaining checks of a
    // test still run after one unexpected acceptance. It also keeps error() from being read on a
    // success.
    static void expect_refused(const platform::Status& s, const std::string& text) {
        ASSERT_FALSE(s) << "accepted, expected: " << text;
        EXPECT_NE(s.error().message.find(text), std::string::npos) << s.error().message;
    }

    static TempDir* dir;
    static KeyPair* ours;
    static KeyPair* theirs;
};
TempDir* Signatures::dir;
KeyPair* Signatures::ours;
KeyPair* Signatures::theirs;

TEST_F(Signatures, PrehashedAndLegacySignaturesVerify) {
    auto s = verify(sign(*ours, package(), "Varnex 1.42.0 version:1.42.0"));
    EXPECT_TRUE(s) << s.error().message;
    auto legacy = verify(sign(*ours, package(), "Varnex 1.42.0 version:1.42.0", /*legacy=*/true));
    EXPECT_TRUE(legacy) << legacy.error().message;
}

TEST_F(Signatures, TamperedPackageIsRefused) {
    // Both signatures are made over the intact package, before any changed copy exists.
    const std::string good = sign(*ours, package(), "version:1.42.0");
    const std::string legacy = sign(*ours, package(), "version:1.42.0", true);
    fs::path copy = dir->path() / "tampered";
    std::string bytes = read_file(package());
    // Flips a single bit in the middle, at byte 100000 of 200000, and leaves the length as it was.
    bytes[bytes.size() / 2] ^= 1;
    write_file(copy, bytes);
    expect_refused(verify(good, "1.42.0", true, copy), "does not match its signature");
    expect_refused(verify(legacy, "1.42.0", true, copy), "does not match its signature");
    // Now all the signed bytes are intact and one more follows them, so a check that stopped at
    // the signed length would miss it.
    write_file(copy, read_file(package()) + "x");
    expect_refused(verify(good, "1.42.0", true, copy), "does not match its signature");
    expect_refused(verify(good, "1.42.0", true, dir->path() / "missing"), "cannot open");
}

TEST_F(Signatures, AnotherKeyIsRefused) {
    const std::string foreign = sign(*theirs, package(), "version:1.42.0");
    expect_refused(verify(foreign), "signed by another key");

    // Their signature under our key id: the key id matches, the signature cannot.
    std::string file = unbase64(foreign);
    // The second line of a minisign signature file holds the signature itself in base64; the first
    // is an untrusted comment.
    std::string line2 = file.substr(file.find('\n') + 1);
    line2 = line2.substr(0, line2.find('\n'));
    std::string raw = unbase64(line2);
    // A minisign public key is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
    // That makes exactly 56 base64 characters, without the line break after them.
    std::string our_raw =
        unbase64(read_file(ours->pub).substr(read_file(ours->pub).find('\n') + 1, 56));
    // The key id takes bytes 2 to 9 in the signature as in the key, so it can be copied across at
    // the same offset. The algorithm before it and the 64 signature bytes after it stay theirs.
    raw.replace(2, 8, our_raw.substr(2, 8));
    std::string forged = file;
    forged.replace(forged.find(line2), line2.size(), base64(raw));
    // The error differs from the one above: the id now matches, so the refusal has to come from
    // the signature check.
    expect_refused(verify(base64(forged)), "does not match its signature");
}

TEST_F(Signatures, TrustedCommentMustStateTheVersion) {
    // The last two comments begin with the wanted text, version:1.42.0, and go on after it. A
    // plain substring search would accept both, so the version must be matched as a whole word.
    struct Case {
        const char* comment;
        const char* error;
    } cases[] = {
        {"Varnex 1.42.0", "does not state version 1.42.0"},
        {"Varnex 1.43.0 version:1.43.0", "does not state version 1.42.0"},
        {"Varnex 1.42.0 version:1.42.0-rc.1", "does not state version 1.42.0"},
        {"Varnex version:1.42.0.1", "does not state version 1.42.0"},
    };
    // Each comment is signed afresh, so its own signature is valid and only the stated version can
    // be the reason for the refusal.
    for (const auto& c : cases) expect_refused(verify(sign(*ours, package(), c.comment)), c.error);
    // Without the requirement the same signature passes.
    auto s = verify(sign(*ours, package(), "Varnex 1.42.0"), "1.42.0", /*require_version=*/false);
    EXPECT_TRUE(s) << s.error().message;
}

TEST_F(Signatures, TrustedCommentEditedAfterSigningIsRefused) {
    std::string file = unbase64(sign(*ours, package(), "Varnex 1.42.0 version:1.42.0-rc.1"));
    // Dropping -rc.1 makes the comment state exactly the version asked for. The version rule alone
    // would now pass it, which leaves the global signature, the one covering the trusted comment,
    // to catch the edit.
    const std::string from = "version:1.42.0-rc.1", to = "version:1.42.0";
    file.replace(file.find(from), from.size(), to);
    expect_refused(verify(base64(file)), "trusted comment does not match its global signature");
}

TEST_F(Signatures, MalformedSignaturesAndKeysAreRefused) {
    const std::string good = unbase64(sign(*ours, package(), "version:1.42.0"));
    expect_refused(verify("not*base64"), "not valid base64");
    // Where half of the file ends depends on the lengths of its lines, so only a word common to
    // the possible messages is expected.
    expect_refused(verify(base64(good.substr(0, good.size() / 2))), "signature");
    // All four lines are there and the second is valid base64, but it holds only two bytes, where
    // a signature line has 74.
    expect_refused(verify(base64(std::string(
                       "untrusted comment: x\nRUQ=\ntrusted comment: version:1.42.0\nAAAA\n"))),
                   "signature line is malformed");
    expect_refused(verify(""), "not a minisign signature file");

    // Built by hand because the helper always configures our key. The signature is a good one, so
    // the fault can only lie in the key.
    platform::UpdaterConfig config;
    config.pubkey = base64("untrusted comment: k\nnot a key\n");
    platform::Release release{"1.42.0", std::nullopt, "", "https://127.0.0.1/p", base64(good)};
    expect_refused(platform::make_updater(config)->verify(release, package()),
                   "configured public key is unusable");
}

// The read runs on a thread of its own, a few blocks ahead of the hash: every size around the
// block boundaries, both algorithms, the copy the exit unpacks, and the size limit at its edge.
TEST_F(Signatures, WhatIsCopiedIsExactlyWhatWasChecked) {
    using namespace platform::updater;
    constexpr std::size_t block = 4096;  // the ring wraps many times on the larger files
    auto key = parse_public_key(ours->pubkey_base64);
    ASSERT_TRUE(key);
    // With blocks of 4096 bytes these are files of 0, 1, 4095, 4096, 4097, 32768, 32775 and 409603
    // bytes: empty, either side of one block, whole blocks, and blocks with a short rest.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 8 * block,
                             8 * block + 7, 100 * block + 3}) {
        for (bool legacy : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (legacy ? " legacy" : " prehashed"));
            std::string bytes(size, '\0');
            // i * 131 alone repeats every 256 bytes, which would make all blocks alike. Adding i
            // >> 12, the block's number, sets them apart: block 0 starts with 0 and block 1 with
            // 1, so blocks swapped or written twice show in the comparison.
            for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 131 + (i >> 12));
            const fs::path file = dir->path() / "sized";
            write_file(file, bytes);
            auto sig = parse_signature(sign(*ours, file, "version:1.42.0", legacy));
            ASSERT_TRUE(sig);
            auto in = platform::files::open_regular(file, platform::files::Links::refuse);
            auto copy = platform::files::unnamed_file(dir->path());
            ASSERT_TRUE(in && copy);
            // The limit is exactly the file's size, which must still be accepted.
            auto s = verify_descriptor(in->get(), *sig, *key, size, copy->get(), block);
            ASSERT_TRUE(s) << s.error().message;
            // Room for one byte more than expected: a copy that is too long makes pread return
            // size + 1 instead of size.
            std::string copied(size + 1, '\0');
            EXPECT_EQ(::pread(copy->get(), copied.data(), copied.size(), 0), ssize_t(size));
            copied.resize(size);
            EXPECT_TRUE(copied == bytes);
            // The rest needs at least one byte: size - 1 would wrap round to the largest size_t,
            // and back() is undefined on an empty string.
            if (size == 0) continue;
            // One byte under the file's size is refused. The -1 in place of a descriptor asks for
            // a check without a copy.
            expect_refused(verify_descriptor(in->get(), *sig, *key, size - 1, -1, block),
                           "is larger than " + std::to_string(size - 1) + " bytes");
            bytes.back() ^= 1;
            write_file(file, bytes);
            // The descriptor opened at the start is used again, so the check must read from the
            // beginning of the file whatever earlier checks have read, and must see the bytes as
            // they are now.
            expect_refused(verify_descriptor(in->get(), *sig, *key, size, -1, block),
                           "does not match its signature");
        }
    }
}

// A copy that cannot be written (here: a descriptor open only for reading) fails the check with
// its errno, whatever the signature says.
TEST_F(Signatures, ACopyThatCannotBeWrittenFailsTheCheck) {
    using namespace platform::updater;
    auto key = parse_public_key(ours->pubkey_base64);
    auto sig = parse_signature(sign(*ours, package(), "version:1.42.0"));
    ASSERT_TRUE(key && sig);
    auto in = platform::files::open_regular(package(), platform::files::Links::refuse);
    // Opened separately from the one being read, so the two descriptors share no file position.
    auto read_only = platform::files::open_regular(package(), platform::files::Links::refuse);
    ASSERT_TRUE(in && read_only);
    // The limit of 1 << 30 bytes is far above the 200000 of the package, and the signature is
    // valid, so only the copy can fail.
    auto s = verify_descriptor(in->get(), *sig, *key, 1 << 30, read_only->get());
    expect_refused(s, "cannot copy the package");
    // EBADF is what writing to a descriptor opened only for reading gives; the error has to carry
    // that code on unchanged.
    EXPECT_EQ(s.error().code, EBADF);
}

}  // namespace
