// The main thread and workers on a platform with no backend yet. A port fills in post (onto its
// event loop) and the worker pool; until then the constructing thread counts as the main thread,
// and nothing reaches it or a worker: posts are refused and spawned tasks dropped.
#include <thread>

#include "platform/unsupported/backend.hpp"
#include "platform/unsupported/not_supported.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedThreads final : public Threads {
public:
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
    bool post(std::function<void()>) override { return false; }
    void spawn(std::function<void()>) override {}
    Status start_worker(std::string, std::function<void()>) override {
        return not_supported("a worker thread");
    }

private:
    std::thread::id main_ = std::this_thread::get_id();
};

}  // namespace

std::unique_ptr<Threads> make_threads() { return std::make_unique<UnsupportedThreads>(); }

}  // namespace platform::unsupported
