#pragma once
// The system's own quit requests (signals, the session's end) and the answers to them.

#include <functional>

namespace platform {

enum class TerminateReply : unsigned { Cancel = 0, Now = 1, Later = 2 };
// Main thread.
using TerminateHandler = std::function<TerminateReply()>;

class Session {
public:
    virtual ~Session() = default;
    // Any thread. Every later quit request goes to `handler`.
    virtual bool set_terminate_handler(TerminateHandler handler) = 0;
    // Main thread: the answer to a request that was told Later.
    virtual void reply_to_terminate(bool allow) = 0;
    // Main thread: whether a close or quit is waiting for the page's answer. The session's end is
    // held meanwhile where the system would otherwise end the application.
    virtual void waiting_for_page(bool waiting) = 0;
};

}  // namespace platform
