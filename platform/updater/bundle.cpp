/*
 * Works out the application folder from the shape of an executable's path plus checks that its
 * folders exist, and restores the executable's plain file name.
 */
#include "platform/updater/bundle.hpp"

#include <string_view>
#include <system_error>

namespace platform::updater {
namespace {

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& executable) {
    auto macos = executable.parent_path();
    auto contents = macos.parent_path();
    auto bundle = contents.parent_path();
    // A bare name such as "app" has an empty parent path, and present() rejects an empty path
    // before asking the disk.
    if (!present(macos) || !present(contents) || !present(bundle)) return std::nullopt;
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    if (bundle.extension() != ".app") return std::nullopt;
    return bundle;
}

std::string executable_name(const std::filesystem::path& executable) {
    std::string name = executable.filename().string();
    constexpr std::string_view deleted = " (deleted)";
    // "app (deleted)" is cut from 13 characters to 3; a name that is only the marker stays whole,
    // never empty.
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return name;
}

}  // namespace platform::updater
