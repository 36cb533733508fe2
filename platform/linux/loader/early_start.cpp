// What the early hook gets, before GLib is loaded. The home folder follows the backend's
// home_dir(), which is GLib's (HOME when it is set, else the account's entry, else "/"), and the
// log folder is built on it by the backend's own rule (xdg_base.hpp): the log opened early is the
// one the rest of the run reports.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/common/xdg_base.hpp"
#include "platform/linux/loader/desktop_module.hpp"
#include "platform/processes.hpp"

namespace platform::linux_backend {
namespace {

std::string account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return "/";
    return found->pw_dir;
}

}  // namespace

EarlyStart early_start(const std::string& bundle_id) {
    const char* home = std::getenv("HOME");
    auto home_folder = absolute_folder(home ? home : account_home().c_str());
    return EarlyStart{log_folder(home_folder, bundle_id), processes::running_executable()};
}

}  // namespace platform::linux_backend
