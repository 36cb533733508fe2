// One install of a package over a bundle, as a whole process: what bench/updater times beside
// bsdtar and tar with pigz.
//   updater-install PACKAGE BUNDLE VERSION [--not-durable]

#include <cstdio>
#include <cstring>

#include "platform/files/files.hpp"
#include "platform/updater/install.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: updater-install PACKAGE BUNDLE VERSION [--not-durable]\n");
        return 2;
    }
    platform::updater::InstallOptions options;
    options.durable = !(argc > 4 && std::strcmp(argv[4], "--not-durable") == 0);
    auto package = platform::files::open_regular(argv[1], platform::files::Links::follow);
    if (!package) {
        std::fprintf(stderr, "updater-install: %s\n", package.error().message.c_str());
        return 1;
    }
    auto r = platform::updater::install_package(package->get(), argv[2], argv[3], options);
    if (!r) {
        std::fprintf(stderr, "updater-install: %s\n", r.error().message.c_str());
        return 1;
    }
    return 0;
}
