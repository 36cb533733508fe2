#pragma once
// The keychain: secrets kept by the system for a service and an account.

#include <optional>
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

}  // namespace platform
