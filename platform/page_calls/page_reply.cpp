#include "platform/page_calls/page_reply.hpp"

#include <optional>
#include <utility>

#include "platform/page_wire/page_wire.hpp"

namespace platform::page_calls {

PageReply::~PageReply() {
    if (channel_) to_main(std::nullopt);
}

void PageReply::resolve(Json result) {
    answer([&] { return page_wire::resolved_text(id_, result); });
}

void PageReply::reject(std::string error) {
    answer([&] { return page_wire::rejected_text(id_, error); });
}

// Only the first answer counts. A text that cannot be made (no memory for it) still answers the
// call.
void PageReply::answer(const std::function<std::string()>& make_text) {
    if (answered_.exchange(true)) return;
    std::string text;
    try {
        text = make_text();
    } catch (...) {
        text = page_wire::rejected_text(id_, page_wire::unanswered);
    }
    to_main(std::move(text));
}

// On the main thread the answer goes at once. Elsewhere it is posted, at the default priority:
// level with signals, input and the window manager's requests, since above them a page that keeps
// calls coming would starve a quit. The task holds the channel by a bare pointer, so a task the
// queue refuses leaves it alone rather than releasing it on this thread.
void PageReply::to_main(std::optional<std::string> text) {
    AnswerChannel* channel = channel_.release();
    auto main = main_.lock();
    if (!main) return;
    auto* heap = text ? new std::string(std::move(*text)) : nullptr;
    bool posted = main->on_main([channel, heap] {
        std::unique_ptr<AnswerChannel> owned(channel);
        std::unique_ptr<std::string> answer(heap);
        if (answer) owned->send(std::move(*answer));
    });
    if (!posted) delete heap;
}

}  // namespace platform::page_calls
