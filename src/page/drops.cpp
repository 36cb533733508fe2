/*
 * Turns window drag notifications into DOM events while keeping file-system queries off the
 * notifying thread. told_for copies what the notification holds into a message, tell_drop queues
 * it with its window, and the worker looping in deliver has detail_of finish the JSON before it
 * evaluates the script. The queue has its own mutex, held only to add or take an item.
 */
#include "src/page/drops.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/utf8/utf8.hpp"
#include "src/log/log.hpp"
#include "src/page/package.hpp"
#include "src/page/page_events.hpp"

namespace varnex::drops {

namespace {

using platform::Json;

Json position(Json detail, double x, double y) {
    // nlohmann writes a non-finite double as null, a whole one as "120.0".
    detail["x"] = x;
    detail["y"] = y;
    return detail;
}

struct Item {
    platform::Window window;
    Told told;
};

// TELLER: an unbounded FIFO read by one delivery thread, a worker started through the seam by
// the application that sent the first drop notification. Never torn down: the thread waits on it
// until the process ends, so it must outlive static destruction, and it holds nothing else.
class Teller {
public:
    void send(Item item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    Item receive() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and an item queued before the wait began, whose
        // notification nobody heard.
        ready_.wait(lock, [&] { return !items_.empty(); });
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
};

void deliver(Teller& teller) {
    for (;;) {
        Item item = teller.receive();
        auto script = page_events::with_detail("varnex-drop", detail_of(item.told).dump());
        (void)item.window.eval(std::move(script));
    }
}

Teller& teller(const platform::App& app) {
    // The static is initialised once, so the first call makes the queue and starts its worker, and
    // later calls ignore their `app`. The worker copies the pointer because `made` is gone once
    // the initialiser returns.
    static Teller* const ready = [&app] {
        auto* made = new Teller;
        if (!app.start_worker("drop delivery", [made] { deliver(*made); })) {
            log::line("error", "failed to spawn thread");
            std::abort();
        }
        return made;
    }();
    return *ready;
}

}  // namespace

std::vector<std::string> named(const std::vector<std::string>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    // The worker's dump() throws on strings that are not UTF-8, so raw path bytes must go through
    // lossy before they enter a detail.
    for (const auto& path : paths) texts.push_back(platform::utf8::lossy(path));
    return texts;
}

Told told_for(const platform::DragEnter& event) {
    return Detail{position({{"type", "enter"}, {"paths", named(event.paths)}}, event.x, event.y)};
}

Told told_for(const platform::DragOver& event) {
    return Detail{position({{"type", "over"}}, event.x, event.y)};
}

Told told_for(const platform::DragDrop& event) { return Dropped{event.paths, event.x, event.y}; }

Told told_for(const platform::DragLeave&) { return Detail{Json{{"type", "leave"}}}; }

std::optional<Told> told_for(const platform::WindowEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<Told> {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, platform::CloseRequested>)
                return std::nullopt;
            else
                return told_for(e);
        },
        event);
}

Json detail_of(const Told& told) {
    if (auto* detail = std::get_if<Detail>(&told)) return detail->json;
    const auto& dropped = std::get<Dropped>(told);
    // An explicit array, so a drop without packages sends [] and not null.
    Json packages = Json::array();
    // is_package accepts only valid UTF-8, so lossy changes nothing here and each text equals its
    // entry in "paths". Dropping the folder /a/Tool.app and the file /a/b.txt lists both as paths
    // but only the folder as a package.
    for (const auto& path : dropped.paths)
        if (has_extension(path) && is_package(path))
            packages.push_back(platform::utf8::lossy(path));
    return position({{"type", "drop"}, {"paths", named(dropped.paths)}, {"packages", packages}},
                    dropped.x, dropped.y);
}

void tell_drop(const platform::App& app, platform::Window window, Told told) {
    teller(app).send(Item{std::move(window), std::move(told)});
}

}  // namespace varnex::drops
