// Runs one install and exits: the process the kill trials SIGKILL at random instants.
//   updater_install_helper PACKAGE BUNDLE VERSION [--two-renames]

#include <cstdio>
#include <cstring>

#include "platform/files/files.hpp"
#include "platform/updater/install.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PACKAGE BUNDLE VERSION [--two-renames]\n", argv[0]);
        return 2;
    }
    platform::updater::InstallOptions options;
    options.allow_exchange = !(argc > 4 && std::strcmp(argv[4], "--two-renames") == 0);
    auto package = platform::files::open_regular(argv[1], platform::files::Links::refuse);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().message.c_str());
        return 1;
    }
    auto r = platform::updater::install_package(package->get(), argv[2], argv[3], options);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().message.c_str());
        return 1;
    }
    return 0;
}
