#include "src/main/not_responding.hpp"

#include <memory>
#include <utility>

#include "app-record/record.hpp"
#include "src/main/close.hpp"
#include "src/page/window_label.hpp"

namespace varnex {

namespace {

// The dialog's answer thread. Not tied to the request that opened the dialog: a newer request
// started meanwhile is the one answered.
void chosen(platform::App app, platform::DialogChoice choice) {
    bool allow = choice == std::size_t{0};
    bool pending = false, heard = false;
    {
        auto guard = closing(app);
        if (!guard) return;
        guard->asking = false;
        pending = guard->pending;
        heard = guard->heard;
    }
    if (pending && !heard) answered(app, allow);
}

}  // namespace

void store_close_texts(platform::App app, CloseTexts texts) {
    auto words = app.state<CloseWords>();
    if (!words) return;
    std::lock_guard lock(words->mutex);
    words->texts = std::move(texts);
}

void ask_not_responding(platform::App app, std::uint64_t serial) {
    std::optional<CloseTexts> texts;
    if (auto words = app.state<CloseWords>()) {
        std::lock_guard lock(words->mutex);
        texts = words->texts;
    }  // CloseWords is released before CloseState is taken
    if (!texts) {
        unheard(app, serial);
        return;
    }

    {
        auto guard = closing(app);
        if (!guard) return;
        // A newer request owns the wait, the request was answered, the page took charge, or a
        // dialog is already up.
        if (guard->serial != serial || !guard->pending || guard->heard || guard->asking) return;
        guard->asking = true;
    }

    auto window = app.window(page::window_label);
    if (!window) {
        // No dialog will be on screen to clear the flag; the window's end ends the run anyway.
        if (auto guard = closing(app)) guard->asking = false;
        return;
    }

    platform::MessageDialog dialog;
    dialog.kind = platform::MessageKind::Warning;
    dialog.title = app.record().product_name;
    dialog.message = std::move(texts->message);
    dialog.buttons = {std::move(texts->close), std::move(texts->wait)};
    dialog.parent = window->label();

    // The backend keeps the callback until the user chooses: hold the application weakly.
    std::weak_ptr<platform::Backend> weak = app.backend();
    app.show_message(std::move(dialog), [weak](platform::DialogChoice choice) {
        if (auto backend = weak.lock()) chosen(platform::App(backend), choice);
    });
}

}  // namespace varnex
