#pragma once
// The one wording of a seam operation this platform cannot carry out yet.

#include <string>
#include <utility>

#include "platform/result.hpp"

namespace platform::unsupported {

inline Error not_supported(std::string what) {
    return fail(std::move(what) + " is not supported on this platform");
}

}  // namespace platform::unsupported
