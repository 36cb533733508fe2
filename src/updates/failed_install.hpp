#pragma once
// The failed-install record, install-failed.json in the updates folder: {"version":"V"} for the
// release whose install failed at the last exit that tried one. It links two runs: the next run
// keeps it through the start-up clean-up and tells the page once V is staged again.

#include <filesystem>
#include <optional>
#include <string>

namespace varnex::updates {

// The recorded version, read as strict JSON (no comments). Any problem: nothing.
std::optional<std::string> failed_version(const std::filesystem::path& updates_folder);

// Replaces the record atomically; a failure is ignored.
void remember_failed(const std::filesystem::path& updates_folder, const std::string& version);

void forget_failed(const std::filesystem::path& updates_folder);

}  // namespace varnex::updates
