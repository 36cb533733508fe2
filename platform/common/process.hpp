#pragma once
// Process-wide choices a backend makes before any thread starts and before its toolkit reads
// them (environment variables that the web engine consults once). The backend calls it before
// it builds the application, while no other thread runs.
//
// `remote_inspection`: development runs may keep the web engine's remote inspector variables;
// otherwise they are removed, whatever the environment says.

namespace platform {

void prepare_process(bool remote_inspection);

}  // namespace platform
