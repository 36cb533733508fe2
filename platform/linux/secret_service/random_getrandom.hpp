#pragma once
// Cryptographically secure random bytes on Linux: getrandom(2), which blocks only until the
// kernel's pool is first initialised at boot.

#include <cstdint>
#include <span>

#include "platform/keychain.hpp"
#include "platform/result.hpp"

namespace platform::linux_backend {

Status random_bytes(std::span<std::uint8_t> out);

// The same, as the backend hands it out.
class KernelRandom final : public RandomSource {
public:
    Status random_bytes(std::span<std::uint8_t> out) override {
        return linux_backend::random_bytes(out);
    }
};

}  // namespace platform::linux_backend
