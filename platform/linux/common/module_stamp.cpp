// Every module's stamp of the build it comes from (module_file.hpp): an ELF note, so the program
// can read it from the file before loading anything, and the same bytes through an entry point.
#include <cstdint>

#include "build_stamp.h"  // generated at every build: cmake/build_stamp.cmake

namespace {

constexpr char stamp_text[] = VARNEX_BUILD_STAMP_TEXT;

struct StampNote {
    std::uint32_t name_size;
    std::uint32_t text_size;
    std::uint32_t type;
    char name[8];                                // "Varnex" and its zero, padded to 4
    char text[(sizeof stamp_text + 3) / 4 * 4];  // the stamp and its zero, padded to 4
};

// Kept by the linker (used) and gathered into the file's note segment by its name.
[[gnu::used, gnu::section(".note.varnex.stamp"), gnu::aligned(4)]] const StampNote stamp_note = {
    sizeof "Varnex", sizeof stamp_text, 1, "Varnex", VARNEX_BUILD_STAMP_TEXT};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* varnex_module_stamp() {
    return stamp_note.text;
}
