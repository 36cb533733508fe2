#include "platform/window_state/window_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace platform::window_state {
namespace {

using Json = nlohmann::json;

// Larger than any screen arrangement; anything beyond is taken as a damaged file.
constexpr long long limit = 1'000'000;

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

Status write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

Result<States> load(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return States{};
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("not a JSON object");
    States states;
    for (auto& [label, entry] : json.items()) {
        if (!entry.is_object()) return fail("the entry for " + label + " is not an object");
        Placement placement;
        auto width = bounded_int(entry, "width", 1, limit);
        auto height = bounded_int(entry, "height", 1, limit);
        auto maximized = flag(entry, "maximized");
        auto fullscreen = flag(entry, "fullscreen");
        if (!width || !height || !maximized || !fullscreen)
            return fail("the entry for " + label + " has no valid size or flags");
        placement.width = *width;
        placement.height = *height;
        placement.maximized = *maximized;
        placement.fullscreen = *fullscreen;
        bool has_x = entry.contains("x"), has_y = entry.contains("y");
        if (has_x || has_y) {
            auto x = bounded_int(entry, "x", -limit, limit);
            auto y = bounded_int(entry, "y", -limit, limit);
            if (!x || !y) return fail("the entry for " + label + " has no valid position");
            placement.x = *x;
            placement.y = *y;
            placement.has_position = true;
        }
        states[label] = placement;
    }
    return states;
}

Status save(const std::filesystem::path& file, const States& states) {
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
    if (error) return fail("cannot create " + file.parent_path().string() + ": " + error.message());
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot write beside " + file.string() + ": " + std::strerror(errno));
    Status written = write_all(fd, text);
    if (written && ::fsync(fd) != 0) written = fail(std::strerror(errno));
    ::close(fd);
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) written = fail(std::strerror(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return fail("cannot save " + file.string() + ": " + written.error().message);
    }
    int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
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
