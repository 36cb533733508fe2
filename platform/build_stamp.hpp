#pragma once
// This build's stamp: "version=... commit=... sanitizer=... toolchain=...", written at every
// build (cmake/build_stamp.cmake). The program's modules carry the same text; a module with
// another is refused.

#include <string_view>

namespace platform {

std::string_view build_stamp();

}  // namespace platform
