#pragma once
// Opening one of the program's modules: beside the executable (a development build), then in
// the bundle's Contents/Frameworks. A module is never unloaded.
//
// C++ objects cross a module's entry points, so the program takes only modules of its own build.
// Each carries the build's stamp (module_stamp.cpp): its version, commit, sanitizer and a hash of
// its compiler, build type and build folder. The stamp is read from the file's ELF note before
// anything is loaded, since loading alone can fail or run code: a module of the sanitizer build
// beside a normal program would stop the process inside dlopen.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::linux_backend {

// What every module exports: the stamp of the build it comes from, the same text as its note.
inline constexpr const char* module_stamp_entry = "varnex_module_stamp";
// The note that carries it: name "Varnex", type 1, the stamp text and its zero.
inline constexpr std::string_view stamp_note_name = "Varnex";
inline constexpr std::uint32_t stamp_note_type = 1;

// This program's own stamp.
std::string_view program_stamp();

// The stamp in the note of the ELF file at `path`, read without loading it. An Error when the
// file cannot be read, is not a 64-bit ELF file or carries no stamp note.
Result<std::string> read_module_stamp(const std::filesystem::path& path);

// Why a module with the stamp `theirs` is refused: "a module of another build (commit ..., ...;
// this program: commit ..., ...)", naming what differs.
std::string describe_other_build(std::string_view theirs, std::string_view ours);

// The first module found whose stamp is this program's, nothing of it loaded yet, or an Error
// naming every place tried and why each failed.
Result<std::filesystem::path> find_module(const std::filesystem::path& executable_folder,
                                          const char* file_name);

// The dlopen handle of the module at `path`, found by find_module.
Result<void*> load_module(const std::filesystem::path& path);

// find_module, then load_module.
Result<void*> open_module(const std::filesystem::path& executable_folder, const char* file_name);

}  // namespace platform::linux_backend
