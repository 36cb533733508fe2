/*
 * Turns the updater's configuration into limits for its two transfers: a shared base carries the
 * CA file, the timeouts and the user agent, and each public function adds its own size cap and
 * deadline.
 */
#include "platform/updater/configured_limits.hpp"

namespace platform::updater {
namespace {

TransferLimits common_limits(const UpdaterConfig& config) {
    TransferLimits l;
    l.ca_file = config.ca_file;
    l.connect_timeout_seconds = config.connect_timeout_seconds;
    l.stall_seconds = config.stall_seconds;
    l.user_agent = "Varnex/" + config.current_version;
    return l;
}

}  // namespace

TransferLimits manifest_limits(const UpdaterConfig& config) {
    TransferLimits l = common_limits(config);
    l.max_bytes = config.manifest_limit;
    l.deadline_seconds = config.manifest_deadline_seconds;
    return l;
}

TransferLimits package_limits(const UpdaterConfig& config) {
    TransferLimits l = common_limits(config);
    l.max_bytes = config.package_limit;
    l.deadline_seconds = config.package_deadline_seconds;
    // Set for packages alone; manifest_limits() leaves both low-speed fields as TransferLimits
    // starts them.
    l.low_speed_bytes_per_second = config.package_low_speed_bytes_per_second;
    l.low_speed_window_seconds = config.package_low_speed_window_seconds;
    return l;
}

}  // namespace platform::updater
