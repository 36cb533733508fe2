#include "platform/linux/desktop/xdg_environment.hpp"

#include <cstdlib>

#include "platform/linux/common/xdg_base.hpp"

namespace platform::linux_backend {

void make_xdg_folders_absolute() {
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (!value || !*value || *value == '/') continue;
        if (auto folder = absolute_folder(value))
            ::setenv(name, folder->c_str(), 1);
        else
            ::unsetenv(name);  // the working folder is gone: no folder can be meant
    }
}

}  // namespace platform::linux_backend
