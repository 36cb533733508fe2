#include "src/settings/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnex::settings {
namespace {

// The whole file, or nothing when it cannot be opened or read to the end (a folder among them).
std::optional<std::string> read_whole(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. The JSON reader checks
// strings itself but not comments, so the whole text is checked here.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t point, least;
        if ((byte & 0xE0) == 0xC0) length = 2, point = byte & 0x1F, least = 0x80;
        else if ((byte & 0xF0) == 0xE0) length = 3, point = byte & 0x0F, least = 0x800;
        else if ((byte & 0xF8) == 0xF0) length = 4, point = byte & 0x07, least = 0x10000;
        else return false;
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

const std::string* string_member(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

UpdateSettings update_settings(const std::filesystem::path& file) {
    UpdateSettings result;
    try {
        auto text = read_whole(file);
        // The JSON reader takes a NUL byte for the end of the text and would ignore whatever
        // follows; it is never white space, so no good file holds one.
        if (!text || !valid_utf8(*text) || text->find('\0') != std::string::npos) return result;
        // Without exceptions a parse error, or anything but white space and comments after the
        // value, gives a discarded value.
        auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false,
                                           /*ignore_comments=*/true);
        if (value.is_discarded()) return result;
        if (auto mode = string_member(value, "app.updates")) {
            if (*mode == "notify") result.mode = Mode::Notify;
            else if (*mode == "never") result.mode = Mode::Never;
        }
        if (auto online = string_member(value, "app.onlineServices"))
            result.offline = *online == "off";
    } catch (...) {
        // Out of memory on a huge file, say: the defaults, as for any other bad file.
        return UpdateSettings{};
    }
    return result;
}

const char* mode_name(Mode mode) {
    switch (mode) {
        case Mode::Notify: return "notify";
        case Mode::Never: return "never";
        case Mode::Install: break;
    }
    return "install";
}

}  // namespace varnex::settings
