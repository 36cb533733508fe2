#pragma once
// The failed-install record, install-failed.json in the updates folder: {"version":"V"} for the
// release whose install failed at the last exit that tried one. It links two runs: the next run
// keeps it through the start-up clean-up and tells the page once V is staged again.
//
// {"refused":true,"version":"V"} says V's package held a bundle of another version: fetching V
// again brings the same bundle, so checks no longer download V by themselves (the page still may).
// Older copies read only "version", so the record stays theirs to read.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace varnex::updates {

// {"version":"V"}, where V also names a file in the updates folder: well under this.
inline constexpr std::size_t failed_install_limit = 4096;

struct FailedInstall {
    std::string version;
    bool refused = false;  // its package held another version
};

// The record, read as strict JSON (no comments); "refused" counts only as the boolean true. Any
// problem: nothing; a file that is there but cannot be taken as the record (not a regular file,
// too large) sets `fault` to why, for the caller to log once. Never call it while holding the
// update lock: the read may be slow.
std::optional<FailedInstall> failed_install(const std::filesystem::path& updates_folder,
                                            std::string& fault);

// The recorded version alone, as failed_install reads it.
std::optional<std::string> failed_version(const std::filesystem::path& updates_folder,
                                          std::string& fault);

// Replaces the record atomically; a failure is ignored.
void remember_failed(const std::filesystem::path& updates_folder, const FailedInstall& failed);

void forget_failed(const std::filesystem::path& updates_folder);

}  // namespace varnex::updates
