#pragma once
// Process-wide choices a backend makes before any thread starts and before its toolkit reads
// them (environment variables that the web engine consults once). Called first thing in main.

namespace platform {

void prepare_process();

}  // namespace platform
