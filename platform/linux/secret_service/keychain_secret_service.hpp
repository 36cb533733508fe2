#pragma once
// The keychain on Linux: Secret Service items (libsecret) found by the attributes `service` and
// `account` alone, so `secret-tool lookup service S account A` sees the same items. New items go
// to the default collection.
//
// Every operation is bounded: it runs on a private main context with a deadline, so a missing
// session bus, a bus without a Secret Service, or a service that never answers gives an error
// instead of a hang. A locked collection is unlocked through the service's own prompt (for
// gnome-keyring, the session's system prompter asks for the keyring's password), and the
// operation waits for the person's answer: at most `prompt_within`, then the prompt is withdrawn.
// A prompt that is dismissed, or that no prompter on the session can show, fails at once with an
// error. Nothing is cached: each read goes to the service.
//
// Threads: blocks the calling thread throughout, prompt included (the reader of the engine's
// output after readiness, the main thread during the readiness wait); its callbacks run on a
// private main context, never on the thread's own.

#include <chrono>
#include <memory>

#include "platform/keychain.hpp"

namespace platform::linux_backend {

inline constexpr std::chrono::milliseconds keychain_answer_within = std::chrono::seconds(10);
// How long a person has to answer the keychain's unlock prompt. The engine's first request
// usually comes during the readiness wait, which gives up after 60 s: the prompt ends first, so
// the engine hears why.
inline constexpr std::chrono::milliseconds keychain_prompt_within = std::chrono::seconds(45);

class SecretServiceKeychain : public platform::Keychain {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds answer_within = keychain_answer_within,
                                   std::chrono::milliseconds prompt_within = keychain_prompt_within)
        : answer_within_(answer_within), prompt_within_(prompt_within) {}

    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& account) override;
    Status store(const std::string& service, const std::string& account,
                 const std::string& secret) override;

private:
    std::chrono::milliseconds answer_within_;
    std::chrono::milliseconds prompt_within_;
};

std::unique_ptr<platform::Keychain> make_secret_service_keychain(
    std::chrono::milliseconds answer_within = keychain_answer_within,
    std::chrono::milliseconds prompt_within = keychain_prompt_within);

}  // namespace platform::linux_backend
