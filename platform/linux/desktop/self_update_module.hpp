#pragma once
// Self update on Linux (platform/self_update.hpp): the updater and the relaunch both come from the
// updater module (updater_module.hpp), which lies in the bundle beside the running executable.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.hpp"
#include "platform/self_update.hpp"

namespace app_record {
struct Record;
}

namespace platform::linux_backend {

class ModuleSelfUpdate final : public SelfUpdate {
public:
    // `launch_environment`: what the relaunched copy starts with; none, the environment as it is.
    ModuleSelfUpdate(const app_record::Record& record, Folders& folders,
                     std::optional<std::vector<std::string>> launch_environment)
        : record_(record), folders_(folders), launch_environment_(std::move(launch_environment)) {}

    Result<std::shared_ptr<Updater>> updater() override;
    Status relaunch(const std::filesystem::path& bundle) override;

private:
    const app_record::Record& record_;
    Folders& folders_;
    std::optional<std::vector<std::string>> launch_environment_;
    std::mutex mutex_;
    std::shared_ptr<Updater> updater_;
};

}  // namespace platform::linux_backend
