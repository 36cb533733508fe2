// Where the storage key is kept: the Secret Service keychain, through one client made on first use.
#include "platform/linux/desktop/app_gtk.hpp"
#include "platform/linux/secret_service/keychain_secret_service.hpp"

namespace platform::linux_backend {

Keychain& LinuxBackend::keychain() {
    std::lock_guard lock(mutex_);
    if (!keychain_) keychain_ = make_secret_service_keychain();
    return *keychain_;
}

}  // namespace platform::linux_backend
