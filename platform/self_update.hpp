#pragma once
// What updating itself needs from the platform: the updater (platform/updater/updater.hpp) and the
// start of the new copy once an update is installed. Any thread; neither touches the toolkit.

#include <filesystem>
#include <memory>

#include "platform/result.hpp"

namespace platform {

class Updater;

class SelfUpdate {
public:
    virtual ~SelfUpdate() = default;
    // Made on first use; the same one after that.
    virtual Result<std::shared_ptr<Updater>> updater() = 0;
    // Starts the bundle's program with the environment the program started with.
    virtual Status relaunch(const std::filesystem::path& bundle) = 0;
};

}  // namespace platform
