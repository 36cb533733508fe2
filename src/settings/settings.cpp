#include "src/settings/settings.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/files/files.hpp"
#include "platform/utf8/utf8.hpp"

namespace varnex::settings {
namespace {

// A settings file is a few lines a person wrote; the engine may keep its own members beside
// ours. Anything larger is not a settings file, and is never read into memory.
constexpr std::size_t size_limit = 1 << 20;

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
        // A dotfile manager may keep the file as a link, so a link is followed; the target must
        // still be a small regular file (never a FIFO, which would block the reader).
        auto text = platform::files::read_small(file, size_limit, platform::files::Links::follow);
        if (!text) {
            // No file is the usual case, not a fault.
            if (!platform::files::is_missing(text.error())) result.fault = text.error().message;
            return result;
        }
        // The JSON reader checks strings itself but not comments, so the whole text is checked.
        if (!platform::utf8::valid(*text)) {
            result.fault = file.string() + ": not UTF-8 text";
            return result;
        }
        // The JSON reader takes a NUL byte for the end of the text and would ignore whatever
        // follows; it is never white space, so no good file holds one.
        if (text->find('\0') != std::string::npos) {
            result.fault = file.string() + ": holds a NUL byte";
            return result;
        }
        // Without exceptions a parse error, or anything but white space and comments after the
        // value, gives a discarded value.
        auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false,
                                           /*ignore_comments=*/true);
        if (value.is_discarded()) {
            result.fault = file.string() + ": not JSON with comments";
            return result;
        }
        if (auto mode = string_member(value, "app.updates")) {
            if (*mode == "notify")
                result.mode = Mode::Notify;
            else if (*mode == "never")
                result.mode = Mode::Never;
        }
        if (auto online = string_member(value, "app.onlineServices"))
            result.offline = *online == "off";
    } catch (...) {
        // Out of memory, say: the defaults, as for any other bad file.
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
