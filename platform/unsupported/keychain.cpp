// Secrets and random bytes on a platform with no backend yet. A port fills in the system's secret
// store and its cryptographic source; until then both fail, and no secret is ever made from
// weaker bytes.
#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedKeychain final : public Keychain {
public:
    Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
        return not_supported("the keychain");
    }
    Status store(const std::string&, const std::string&, const std::string&) override {
        return not_supported("the keychain");
    }
};

class UnsupportedRandomSource final : public RandomSource {
public:
    Status random_bytes(std::span<std::uint8_t>) override {
        return not_supported("a cryptographic random source");
    }
};

}  // namespace

std::unique_ptr<Keychain> make_keychain() { return std::make_unique<UnsupportedKeychain>(); }
std::unique_ptr<RandomSource> make_random_source() {
    return std::make_unique<UnsupportedRandomSource>();
}

}  // namespace platform::unsupported
