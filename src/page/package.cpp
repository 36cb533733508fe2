/*
 * Tells from a path's name, and then from the file system, whether it is a bundle directory. The
 * text checks come first, so the disk is queried only for a path with a listed extension.
 */
#include "src/page/package.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/utf8/utf8.hpp"

namespace varnex::drops {

namespace {

constexpr std::array<std::string_view, 14> bundle_extensions = {
    "app", "bundle", "framework", "plugin",      "kext",       "xpc",   "appex",
    "pkg", "mpkg",   "prefPane",  "qlgenerator", "mdimporter", "saver", "wdgt"};

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Strips trailing "/" and "/." in turn: "/a/Tool.app/./" shrinks to "/a/Tool.app/.",
// "/a/Tool.app/" and "/a/Tool.app", giving "Tool.app". A path of slashes alone gives an empty
// name.
std::string_view last_component(std::string_view path) {
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
            path.remove_suffix(1);
            continue;
        }
        break;
    }
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The result is a view into `path` and must not outlive the caller's bytes.
std::optional<std::string_view> extension(std::string_view path) {
    auto name = last_component(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool has_extension(std::string_view path) { return extension(path).has_value(); }

bool is_package(std::string_view path) {
    // The system call reads the path as a C string, so a NUL would make it query a shorter path
    // than the one given.
    if (path.find('\0') != std::string_view::npos || !platform::utf8::valid(path)) return false;
    auto ext = extension(path);
    if (!ext) return false;
    bool known = false;
    for (auto candidate : bundle_extensions)
        known = known || same_ignoring_ascii_case(*ext, candidate);
    if (!known) return false;
    std::error_code error;
    // With an error code, a failed query returns false instead of throwing.
    return std::filesystem::is_directory(std::filesystem::path(std::string(path)), error);
}

}  // namespace varnex::drops
