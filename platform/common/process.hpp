#pragma once
// Process-wide choices a backend makes before any thread starts and before its toolkit reads
// them (environment variables that the web engine consults once). The backend calls it before
// it builds the application, while no other thread runs.

namespace platform {

void prepare_process();

}  // namespace platform
