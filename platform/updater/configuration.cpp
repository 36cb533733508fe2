/*
 * Assembles the updater's configuration from the application record and the executable's path;
 * fields not assigned here keep the values UpdaterConfig starts with.
 */
#include "platform/updater/configuration.hpp"

#include "platform/updater/bundle.hpp"

namespace platform::updater {

UpdaterConfig updater_config(const app_record::Record& record,
                             const std::filesystem::path& executable) {
    UpdaterConfig config;
    const auto& settings = record.updater;
    config.endpoints = settings.endpoints;
    config.pubkey = settings.pubkey;
    config.require_signed_version = settings.require_signed_version;
    config.ca_file = settings.ca_file;
    config.unpacked_limit = settings.unpacked_limit;
    config.unpacked_entries_limit = settings.unpacked_entries_limit;
    config.current_version = record.version;
    // bundle_of() looks at the disk, so this answer is from the moment of the call.
    config.bundle = bundle_of(executable).value_or(std::filesystem::path());
    return config;
}

}  // namespace platform::updater
