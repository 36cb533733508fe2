#pragma once
// A page call's answer, the same for every backend. It may be given from any thread: its text is
// made there (a large answer is serialised off the main thread), then handed to the backend's
// transport on the main thread, which alone touches the web view's objects.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/calls.hpp"
#include "platform/threads.hpp"

namespace platform::page_calls {

// The backend's end of one call: takes the answer's text to the page. Main thread only, its
// destruction included.
class AnswerChannel {
public:
    virtual ~AnswerChannel() = default;
    virtual void send(std::string text) = 0;
};

class PageReply final : public CallReply {
public:
    // `id` is the call's own, echoed in the answer. `main` is held weakly: a reply kept past the
    // application's end answers nothing.
    PageReply(std::unique_ptr<AnswerChannel> channel, Json id, std::weak_ptr<Threads> main)
        : channel_(std::move(channel)), id_(std::move(id)), main_(std::move(main)) {}
    // A call never answered releases its channel on the main thread.
    ~PageReply() override;

    void resolve(Json result) override;
    void reject(std::string error) override;

private:
    void answer(const std::function<std::string()>& make_text);
    // Hands the channel, and the text when there is one, to the main thread. A refused task
    // means the loop is over: the channel then stays unreleased, as the web view's objects do.
    void to_main(std::optional<std::string> text);

    std::unique_ptr<AnswerChannel> channel_;
    Json id_;
    std::weak_ptr<Threads> main_;
    std::atomic<bool> answered_{false};
};

}  // namespace platform::page_calls
