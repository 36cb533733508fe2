#pragma once
// The keychain on Linux: Secret Service items (libsecret) found by the attributes `service` and
// `account` alone, so `secret-tool lookup service S account A` sees the same items. New items go
// to the default collection.
//
// Every operation is bounded: it runs on a private main context with a deadline, so a missing
// session bus, a bus without a Secret Service, or a service that never answers gives an error
// instead of a hang. A locked collection is unlocked only when that needs no prompt; otherwise
// the operation fails. Nothing is cached: each read goes to the service.

#include <chrono>
#include <memory>

#include "platform/platform.hpp"

namespace platform::linux_backend {

inline constexpr std::chrono::milliseconds keychain_answer_within = std::chrono::seconds(10);

class SecretServiceKeychain : public platform::Keychain {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds answer_within = keychain_answer_within)
        : answer_within_(answer_within) {}

    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& account) override;
    Status store(const std::string& service, const std::string& account,
                 const std::string& secret) override;

private:
    std::chrono::milliseconds answer_within_;
};

std::unique_ptr<platform::Keychain> make_secret_service_keychain(
    std::chrono::milliseconds answer_within = keychain_answer_within);

}  // namespace platform::linux_backend
