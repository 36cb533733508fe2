#include "platform/linux/backend_log.hpp"

#include <string>

#include "platform/log_line/log_line.hpp"

namespace platform::linux_backend {

void log_line(std::string_view level, std::string_view text) { varnex::log::line(level, text); }

}  // namespace platform::linux_backend

namespace platform::linux_backend {

std::string address_for_log(const char* uri) {
    if (!uri) return "(none)";
    constexpr std::size_t limit = 200;
    std::string_view text(uri);
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

}  // namespace platform::linux_backend
