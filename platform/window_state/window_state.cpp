#include "platform/window_state/window_state.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/files/files.hpp"

namespace platform::window_state {
namespace {

namespace files = platform::files;

using Json = nlohmann::json;

// Larger than any screen arrangement; anything beyond is taken as a damaged file.
constexpr long long limit = 1'000'000;

// A few windows' placements fit in a few hundred bytes; the file is read on the main thread.
constexpr std::size_t size_limit = 64 * 1024;

std::optional<int> bounded_int(const Json& object, const char* key, long long low, long long high) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    long long value = it->get<long long>();
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<bool> flag(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    if (!it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// The label as JSON text: a label from the file may hold line breaks or control bytes, which
// must not reach a log line as they are.
std::string quoted(const std::string& label) {
    return Json(label).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<States> parse(const std::string& text) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("not a JSON object");
    States states;
    for (auto& [label, entry] : json.items()) {
        if (!entry.is_object()) return fail("the entry for " + quoted(label) + " is not an object");
        Placement placement;
        auto width = bounded_int(entry, "width", 1, limit);
        auto height = bounded_int(entry, "height", 1, limit);
        auto maximized = flag(entry, "maximized");
        auto fullscreen = flag(entry, "fullscreen");
        if (!width || !height || !maximized || !fullscreen)
            return fail("the entry for " + quoted(label) + " has no valid size or flags");
        placement.width = *width;
        placement.height = *height;
        placement.maximized = *maximized;
        placement.fullscreen = *fullscreen;
        bool has_x = entry.contains("x"), has_y = entry.contains("y");
        if (has_x || has_y) {
            auto x = bounded_int(entry, "x", -limit, limit);
            auto y = bounded_int(entry, "y", -limit, limit);
            if (!x || !y) return fail("the entry for " + quoted(label) + " has no valid position");
            placement.x = *x;
            placement.y = *y;
            placement.has_position = true;
        }
        states[label] = placement;
    }
    return states;
}

}  // namespace

Result<States> load(const std::filesystem::path& file) {
    try {
        // The shell's own file: a link in its place was put there by someone else and is refused.
        auto text = files::read_small(file, size_limit, files::Links::refuse);
        if (!text) {
            if (files::is_missing(text.error())) return States{};
            return text.error();
        }
        auto states = parse(*text);
        if (!states) return fail(file.string() + ": " + states.error().message);
        return states;
    } catch (const std::exception& error) {
        return fail(file.string() + ": " + error.what());  // out of memory, say
    }
}

Status save(const std::filesystem::path& file, const States& states) {
    try {
        Json json = Json::object();
        for (const auto& [label, placement] : states) {
            Json entry = {{"width", placement.width},
                          {"height", placement.height},
                          {"maximized", placement.maximized},
                          {"fullscreen", placement.fullscreen}};
            if (placement.has_position) {
                entry["x"] = placement.x;
                entry["y"] = placement.y;
            }
            json[label] = entry;
        }
        std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error)
            return Error{file.parent_path().string() + ": " + error.message(), error.value()};
        // A temporary beside the file renamed over it: whatever was at the name (a link, a FIFO)
        // is replaced, never followed or opened.
        return files::write_replacing(file, text, /*durable=*/false);
    } catch (const std::exception& error) {
        return fail(file.string() + ": " + error.what());
    }
}

Placement fit_to_screens(Placement placement, const std::vector<Rect>& work_areas, int min_width,
                         int min_height) {
    if (work_areas.empty()) return placement;
    auto clamp_to = [&](const Rect& area) {
        placement.width = std::max(min_width, std::min(placement.width, area.width));
        placement.height = std::max(min_height, std::min(placement.height, area.height));
    };
    const Rect& first = work_areas.front();
    if (!placement.has_position) {
        clamp_to(first);
        return placement;
    }
    // The top strip of the window, where a title bar would be, must be reachable on some screen.
    constexpr int grip = 40;
    for (const Rect& area : work_areas) {
        int left = std::max(placement.x, area.x);
        int right = std::min(placement.x + placement.width, area.x + area.width);
        int top = std::max(placement.y, area.y);
        int bottom = std::min(placement.y + grip, area.y + area.height);
        if (right - left >= grip && bottom - top >= grip / 2) {
            clamp_to(area);
            return placement;
        }
    }
    clamp_to(first);
    placement.x = first.x + std::max(0, (first.width - placement.width) / 2);
    placement.y = first.y + std::max(0, (first.height - placement.height) / 2);
    return placement;
}

}  // namespace platform::window_state
