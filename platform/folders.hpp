#pragma once
// Where the application keeps its files, and where it runs from. Any thread: nothing here makes a
// folder or touches the toolkit.

#include <filesystem>
#include <optional>

#include "platform/result.hpp"

namespace platform {

class Folders {
public:
    virtual ~Folders() = default;
    virtual std::optional<std::filesystem::path> home_dir() = 0;
    virtual Result<std::filesystem::path> cache_dir() = 0;
    virtual Result<std::filesystem::path> log_dir() = 0;  // where a packaged run keeps its log
    virtual std::optional<std::filesystem::path> executable_path() = 0;
};

}  // namespace platform
