// The page's grants. The registry is checked by the page transport on every call.
#include "platform/linux/linux_backend.hpp"

namespace platform::linux_backend {

Status LinuxBackend::add_capability(acl::Capability capability) {
    return access_.add(std::move(capability));
}

}  // namespace platform::linux_backend
