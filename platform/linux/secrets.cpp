// What the storage key is made from and kept in: random bytes from the kernel, and the Secret
// Service keychain through one client made on first use.
#include "platform/linux/linux_backend.hpp"
#include "platform/linux/random.hpp"
#include "platform/linux/secret_service.hpp"

namespace platform::linux_backend {

Keychain& LinuxBackend::keychain() {
    std::lock_guard lock(mutex_);
    if (!keychain_) keychain_ = make_secret_service_keychain();
    return *keychain_;
}

Status LinuxBackend::random_bytes(std::span<std::uint8_t> out) {
    return linux_backend::random_bytes(out);
}

}  // namespace platform::linux_backend
