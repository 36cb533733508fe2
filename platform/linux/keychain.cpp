// The keychain: the Secret Service when this build has it.
#include "platform/linux/linux_backend.hpp"

#ifdef VARNEX_HAVE_SECRET_SERVICE
#include "platform/linux/secret_service.hpp"
#endif

namespace platform::linux_backend {
namespace {

#ifndef VARNEX_HAVE_SECRET_SERVICE
// Temporary: stands in until the Secret Service client is part of the build.
class NoKeychain final : public Keychain {
public:
    Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
        return fail("no keychain in this build");
    }
    Status store(const std::string&, const std::string&, const std::string&) override {
        return fail("no keychain in this build");
    }
};
#endif

}  // namespace

Keychain& LinuxBackend::keychain() {
    std::lock_guard lock(mutex_);
    if (!keychain_) {
#ifdef VARNEX_HAVE_SECRET_SERVICE
        keychain_ = linux_backend::make_secret_service_keychain();
#else
        keychain_ = std::make_unique<NoKeychain>();
#endif
    }
    return *keychain_;
}

}  // namespace platform::linux_backend
