// The storage-key answer over the fake keychain: created once, read back, never rewritten, and
// every failure turned into an error reply and a "[Secrets] " log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "src/key/key.hpp"
#include "tests/unit/fake_platform.hpp"
#include "tests/unit/log_capture.hpp"

namespace {

using varnex::key::answer;
using varnex::key::answer_with;
using Json = nlohmann::json;

using log_capture::stamp;
using log_capture::starts_like;

// The tests seed and look up the item under this pair, so a key stored under any other service or
// account counts as missing here and fails them.
constexpr const char* service = "Varnex Safe Storage";
constexpr const char* account = "Varnex";

using log_capture::LogCapture;

TEST(KeyAnswer, CreatesTheKeyOnceAndReadsItBack) {
    auto fake = fake::make_app();
    // Everything written to descriptor 2 from here on is caught, so the closing check for an empty
    // log also fails on output that is not a log line.
    LogCapture log;
    auto first = answer(fake.app, "key?");
    ASSERT_TRUE(first.has_value());
    auto stored = fake.backend->fake_keychain().get(service, account);
    ASSERT_TRUE(stored.has_value());
    // 64 characters, all lowercase hex digits, is the length 32 bytes take at two digits each.
    EXPECT_EQ(stored->size(), 64u);
    EXPECT_EQ(stored->find_first_not_of("0123456789abcdef"), std::string::npos);
    // Plain concatenation gives the exact JSON because hex digits need no escaping.
    EXPECT_EQ(*first, R"({"key":")" + *stored + R"("})");
    EXPECT_EQ(fake.backend->fake_keychain().stores(), 1);

    EXPECT_EQ(answer(fake.app, "key?"), first);
    EXPECT_EQ(fake.backend->fake_keychain().stores(), 1);
    EXPECT_EQ(log.raw(), "");  // success logs nothing, and never the key
}

TEST(KeyAnswer, ReturnsAnExistingItemAsItIs) {
    // The quotes, newline, backslash and tab must be escaped in JSON, so the reply is compared
    // after parsing instead of as text.
    const std::string odd = "hand \"made\"\nkey\\ with ünïcode\t";
    auto fake = fake::make_app();
    fake.backend->fake_keychain().put(service, account, odd);
    auto reply = answer(fake.app, "key?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(Json::parse(*reply), (Json{{"key", odd}}));
    EXPECT_EQ(reply->find('\n'), std::string::npos);  // one line, compact
    EXPECT_EQ(fake.backend->fake_keychain().stores(), 0);
    EXPECT_EQ(fake.backend->fake_keychain().get(service, account), odd);
}

TEST(KeyAnswer, RepliesOnlyToTheExactRequest) {
    auto fake = fake::make_app();
    // A trailing "\r" or "\n" makes it a different request, so the line must arrive without its
    // terminator. No reply (nullopt) is distinct from an error reply.
    for (const char* line : {"", " key?", "key? ", "key", "KEY?", "key?\r", "key?\n", "key??"})
        EXPECT_EQ(answer(fake.app, line), std::nullopt) << '"' << line << '"';
    EXPECT_EQ(fake.backend->fake_keychain().stores(), 0);
}

// One way to fail: an unset error lets that step succeed, and `text` is expected in both the reply
// and the log line.
struct Failure {
    const char* name;
    std::optional<std::string> read_error, store_error, random_error;
    std::string text;
    bool item_left;
};

TEST(KeyAnswer, EveryFailureIsAnErrorReplyAndALogLine) {
    const Failure cases[] = {
        {"read refused", "access refused", std::nullopt, std::nullopt, "access refused", false},
        {"store refused", std::nullopt, "the keyring is locked", std::nullopt,
         "the keyring is locked", false},
        {"no randomness", std::nullopt, std::nullopt, "getrandom failed", "getrandom failed",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeKeychain keychain;
        keychain.fail_reads(c.read_error);
        keychain.fail_stores(c.store_error);
        auto random = [&](std::span<std::uint8_t> out) -> platform::Status {
            if (c.random_error) return platform::fail(*c.random_error);
            // A recognisable fill: its hex form is "abab...", which the last check of the loop
            // searches for to show that the key did not leak into the log.
            std::fill(out.begin(), out.end(), 0xab);
            return {};
        };
        LogCapture log;
        auto reply = answer_with(keychain, random, "key?");
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, R"({"error":")" + c.text + R"("})");
        std::string logged = log.raw();
        EXPECT_TRUE(starts_like(logged, stamp)) << logged;
        // substr throws when its start is past the end. With the 24-character stamp and an empty
        // log, min gives 0, so the test reports a mismatch instead of an exception.
        EXPECT_EQ(logged.substr(std::min(logged.size(), stamp.size())),
                  "[error] [Secrets] " + c.text + "\n");
        EXPECT_EQ(keychain.get(service, account).has_value(), c.item_left);
        EXPECT_EQ(keychain.stores(), 0);
        EXPECT_EQ(logged.find("abab"), std::string::npos);
    }
}

// A keychain that stores but cannot find the item afterwards (or finds it unreadable).
class ForgetfulKeychain : public platform::Keychain {
public:
    platform::Result<std::optional<std::string>> read(const std::string&,
                                                      const std::string&) override {
        // The first read reports no item, which leads the caller to create and store a key; later
        // reads answer for the read after the store.
        if (reads_++ == 0) return std::optional<std::string>();
        if (second_read) return *second_read;
        return std::optional<std::string>();
    }
    platform::Status store(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    // Unset means the item is missing after the store; set, it holds either a value or a failure.
    std::optional<platform::Result<std::optional<std::string>>> second_read;
    int reads_ = 0;
};

TEST(KeyAnswer, TheReplyCarriesWhatWasReadBack) {
    auto random = [](std::span<std::uint8_t> out) -> platform::Status {
        std::fill(out.begin(), out.end(), 0x01);
        return {};
    };
    ForgetfulKeychain replaced;
    // The random bytes are all 0x01, so a reply built from the generated key could not contain
    // this text.
    replaced.second_read = std::optional<std::string>("what the keychain holds");
    EXPECT_EQ(answer_with(replaced, random, "key?"), R"({"key":"what the keychain holds"})");

    ForgetfulKeychain failing;
    failing.second_read = platform::fail("read back failed");
    LogCapture log;
    EXPECT_EQ(answer_with(failing, random, "key?"), R"({"error":"read back failed"})");

    ForgetfulKeychain gone;
    auto reply = answer_with(gone, random, "key?");
    ASSERT_TRUE(reply.has_value());
    // Only the presence of an error is checked here, so its wording may change freely.
    EXPECT_TRUE(Json::parse(*reply).contains("error"));
    EXPECT_NE(log.raw().find("[error] [Secrets] read back failed\n"), std::string::npos);
}

TEST(KeyAnswer, AStoredKeyThatIsNotTextIsAFailure) {
    fake::FakeKeychain keychain;
    // The byte 0xff never occurs in valid UTF-8, so this value cannot be put in a JSON string as
    // it is.
    keychain.put(service, account, "bad \xff bytes");
    LogCapture log;
    auto reply = answer_with(
        keychain, [](std::span<std::uint8_t>) { return platform::Status{}; }, "key?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(Json::parse(*reply).contains("error"));
    EXPECT_EQ(keychain.stores(), 0);
    // The unreadable item must stay untouched: replacing it would destroy the only copy of the
    // key.
    EXPECT_EQ(keychain.get(service, account), "bad \xff bytes");
    EXPECT_NE(log.raw().find("[Secrets] "), std::string::npos);
}

}  // namespace
