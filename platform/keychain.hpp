#pragma once
// The keychain: secrets kept by the system for a service and an account, and the random bytes
// the secrets are made from. Both block for as long as the system takes, so they are called on
// workers, from any thread; they touch no toolkit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/result.hpp"

namespace platform {

class Keychain {
public:
    virtual ~Keychain() = default;
    // The item's secret; nullopt when no such item exists; an Error for every other failure.
    virtual Result<std::optional<std::string>> read(const std::string& service,
                                                    const std::string& account) = 0;
    virtual Status store(const std::string& service, const std::string& account,
                         const std::string& secret) = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills `out` from the system's cryptographic source; an Error when it could not.
    virtual Status random_bytes(std::span<std::uint8_t> out) = 0;
};

}  // namespace platform
