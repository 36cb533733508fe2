#pragma once
// The updater's configuration, the same for every backend: the application record's updater
// settings and version, and the bundle of the running executable.

#include <filesystem>

#include "app-record/record.hpp"
#include "platform/updater/updater.hpp"

namespace platform::updater {

// The bundle is empty when the executable sits in none (bundle.hpp): such an updater installs
// nothing.
UpdaterConfig updater_config(const app_record::Record& record,
                             const std::filesystem::path& executable);

}  // namespace platform::updater
