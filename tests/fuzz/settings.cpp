// The user's update settings file (JSON with comments): never fails, and a file it did not use
// leaves the defaults.
#include "src/settings/settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Scratch scratch;
    auto file = scratch.file("settings.json", fuzz::text_of(data, size));
    auto settings = varnex::settings::update_settings(file);
    if (!settings.fault.empty())
        fuzz::require(!settings.offline && settings.mode == varnex::settings::Mode::Install,
                      "a faulty file did not give the defaults");
    (void)varnex::settings::mode_name(settings.mode);
    return 0;
}
