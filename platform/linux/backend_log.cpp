/*
 * Passes the backend's log lines on to the shared writer and shortens addresses for them, testing
 * for null before url::for_log is called.
 */
#include "platform/linux/backend_log.hpp"

#include <string>

#include "platform/log_line/log_line.hpp"
#include "platform/url/log_form.hpp"

namespace platform::linux_backend {

void log_line(std::string_view level, std::string_view text) { varnex::log::line(level, text); }

}  // namespace platform::linux_backend

namespace platform::linux_backend {

std::string address_for_log(const char* uri) { return uri ? url::for_log(uri) : "(none)"; }

}  // namespace platform::linux_backend
