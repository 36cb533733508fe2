#pragma once
// The application's folders on Linux (platform/folders.hpp): the bundle id's folders in the XDG
// base folders, under GLib's home folder.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders.hpp"

namespace platform::linux_backend {

class XdgFolders final : public Folders {
public:
    explicit XdgFolders(std::string bundle_id) : bundle_id_(std::move(bundle_id)) {}

    std::optional<std::filesystem::path> home_dir() override;
    Result<std::filesystem::path> cache_dir() override;
    Result<std::filesystem::path> log_dir() override;
    std::optional<std::filesystem::path> executable_path() override;
    // Where window placements are kept.
    std::optional<std::filesystem::path> window_state_file();

private:
    std::string bundle_id_;
};

}  // namespace platform::linux_backend
