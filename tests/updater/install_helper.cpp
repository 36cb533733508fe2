// Runs one install and exits: the process the kill trials SIGKILL at random instants.
//   updater_install_helper PACKAGE BUNDLE [--two-renames]

#include <cstdio>
#include <cstring>

#include "platform/updater/install.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PACKAGE BUNDLE [--two-renames]\n", argv[0]);
        return 2;
    }
    platform::updater::InstallOptions options;
    options.allow_exchange = !(argc > 3 && std::strcmp(argv[3], "--two-renames") == 0);
    auto r = platform::updater::install_package(argv[1], argv[2], options);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().message.c_str());
        return 1;
    }
    return 0;
}
