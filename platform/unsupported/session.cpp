// The system's quit requests on a platform with no backend yet. A port listens for its signals
// and the session's end; until then no request ever comes, so a handler is refused and the
// answers have nothing to answer.
#include "platform/unsupported/backend.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedSession final : public Session {
public:
    bool set_terminate_handler(TerminateHandler) override { return false; }
    void reply_to_terminate(bool) override {}
    void waiting_for_page(bool) override {}
};

}  // namespace

std::unique_ptr<Session> make_session() { return std::make_unique<UnsupportedSession>(); }

}  // namespace platform::unsupported
