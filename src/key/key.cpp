/*
 * Answers the line "key?" with one JSON reply holding the stored key, creating the key when the
 * keychain has none. The public entry points differ only in where the item, keychain and random
 * source come from; answer_key does the work: read, and if nothing is there, generate, store and
 * read back. Errors go through failure(), which both logs them and makes the reply.
 */
#include "src/key/key.hpp"

#include <strings.h>

#include <array>

#include "app-record/record.hpp"
#include "src/log/log.hpp"

namespace varnex::key {

namespace {

// Compact JSON with one member. Text that is not UTF-8 is replaced rather than refused, so a
// reply is always produced.
std::string reply(const char* member, const std::string& text) {
    return nlohmann::json{{member, text}}.dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
}

// `text` is written to the log, so it must never contain key material.
std::string failure(const std::string& text) {
    log::line("error", "[Secrets] " + text);
    return reply("error", text);
}

// The key as the keychain holds it; an item that is not text is a read failure.
std::optional<std::string> key_reply(const std::string& key) {
    try {
        // dump() is strict by default and throws on invalid UTF-8; replacing bytes here would hand
        // the engine a different key.
        return nlohmann::json{{"key", key}}.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Reserving the full size (32 bytes give 64 digits) keeps the string from reallocating and
    // leaving partial copies of the key in freed memory.
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string answer_key(const app_record::KeychainItem& item, platform::Keychain& keychain,
                       const RandomSource& random) {
    const std::string& service = item.service;
    const std::string& account = item.account;
    auto existing = keychain.read(service, account);
    // A failed read is not an absent item: going on would create a new key although one may exist.
    if (!existing) return failure(existing.error().message);
    if (existing->has_value()) {
        auto out = key_reply(**existing);
        // Cleared only after the reply is built from it; explicit_bzero, unlike memset, is not
        // optimised away.
        explicit_bzero(existing->value().data(), existing->value().size());
        return out ? *out : failure("the stored key is not valid text");
    }

    std::array<std::uint8_t, 32> bytes{};
    auto filled = random(bytes);
    if (!filled) return failure(filled.error().message);
    std::string created = hex(bytes);
    explicit_bzero(bytes.data(), bytes.size());
    auto stored = keychain.store(service, account, created);
    // Comes before the check of `stored`, so the digits are wiped when storing fails too.
    explicit_bzero(created.data(), created.size());
    if (!stored) return failure(stored.error().message);

    // The reply carries what the keychain holds now, not what was generated.
    auto back = keychain.read(service, account);
    if (!back) return failure(back.error().message);
    if (!back->has_value()) return failure("the new key was stored but could not be read back");
    auto out = key_reply(**back);
    explicit_bzero(back->value().data(), back->value().size());
    return out ? *out : failure("the stored key is not valid text");
}

}  // namespace

std::optional<std::string> answer_with(platform::Keychain& keychain, const RandomSource& random,
                                       std::string_view line) {
    return answer_for(app_record::keychain_item(), keychain, random, line);
}

std::optional<std::string> answer_for(const app_record::KeychainItem& item,
                                      platform::Keychain& keychain, const RandomSource& random,
                                      std::string_view line) {
    if (line != "key?") return std::nullopt;
    return answer_key(item, keychain, random);
}

std::optional<std::string> answer(platform::App app, std::string_view line) {
    if (line != "key?") return std::nullopt;
    // Capturing `app` by reference is enough, as the source is called only before answer_key
    // returns.
    return answer_key(app.record().keychain, app.keychain(),
                      [&app](std::span<std::uint8_t> out) { return app.random_bytes(out); });
}

}  // namespace varnex::key
