// The saved window placements: what loads saves and loads again as the same placements.
#include "platform/window_state/window_state.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ws = platform::window_state;
    static const fuzz::Scratch scratch;
    auto file = scratch.file("window-state.json", fuzz::text_of(data, size));
    auto states = ws::load(file);
    if (!states) return 0;
    // Saved under a second name, so the load that follows reads what save wrote and not the
    // fuzzer's input.
    auto again_file = scratch.folder() / "saved.json";
    fuzz::require(static_cast<bool>(ws::save(again_file, *states)),
                  "loaded placements do not save");
    auto again = ws::load(again_file);
    fuzz::require(again && *again == *states, "saved placements load as others");
    // The fitted result is dropped: this only runs the arithmetic on whatever placements loaded,
    // against two screens side by side, the second starting at x 1920 where the first ends.
    for (const auto& [label, placement] : *states)
        (void)ws::fit_to_screens(placement, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 480, 400);
    return 0;
}
