#pragma once
// What the updater's configuration asks of each of its two transfers.

#include "platform/updater/transfer.hpp"
#include "platform/updater/updater.hpp"

namespace platform::updater {

// A fixed deadline and a small size cap.
TransferLimits manifest_limits(const UpdaterConfig& config);
// The low-speed rule and a generous fixed deadline, so a slow but steady link completes.
TransferLimits package_limits(const UpdaterConfig& config);

}  // namespace platform::updater
