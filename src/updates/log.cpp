/*
 * Builds the prefixed line as one string, so each message reaches the shared log in a single call.
 */
#include <string>

#include "src/log/log.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {

void log_line(std::string_view level, std::string_view text) {
    std::string line = "[Updates] ";
    line += text;
    platform::log_line::line(level, line);
}

void log(std::string_view text) { log_line("info", text); }

}  // namespace varnex::updates
