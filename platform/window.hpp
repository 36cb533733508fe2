#pragma once
// Windows in the seam: what the core asks of a window, the handle it holds, and the events a
// window raises. A Window handle may outlive its window: every operation then fails softly with
// an Error. The handle may be used from any thread: it brings each operation to the main thread,
// where the backend's window carries it out.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/acl/web_permissions.hpp"
#include "platform/result.hpp"
#include "platform/threads.hpp"

namespace platform {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;  // inner size of the web view, logical pixels
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool visible = true;
    // Whether what serves `url` still runs. Asked on the main thread when the page's renderer
    // ends, to choose between loading the page again and asking the user; empty: it runs.
    std::function<bool()> page_server_running;
    // What the page's origins may have of the web view's own permissions (location, camera...);
    // everything not listed is refused.
    std::vector<acl::WebGrant> web_grants;
    // Origins besides the page's that the window may show (serialised); the window stays on the
    // page's origin otherwise.
    std::vector<std::string> also_shown;
};

// One window of the backend. Main thread only, but for label() and gone().
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual const std::string& label() const = 0;
    // Any thread: true once the window has been destroyed; it never comes back.
    virtual bool gone() const = 0;
    virtual Status eval(std::string script) = 0;
    virtual Status eval_with_result(std::string script,
                                    std::function<void(std::optional<std::string>)> done) = 0;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    virtual Status destroy() = 0;
};

// The backend's windows by label.
class Windows {
public:
    virtual ~Windows() = default;
    // Any thread. Null when no window has the label, or it is gone.
    virtual std::shared_ptr<WindowBackend> window(std::string_view label) = 0;
    // Main thread. Builds the window, starts loading config.url, shows it if asked.
    virtual Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig& config) = 0;
};

class Window {
public:
    // `main` is where the operations run: the backend's threads, held weakly so that a handle
    // keeps nothing of the application alive.
    Window(std::shared_ptr<WindowBackend> impl, std::weak_ptr<Threads> main)
        : impl_(std::move(impl)), main_(std::move(main)) {}

    const std::string& label() const { return impl_->label(); }

    // Evaluates a script in the top frame of the window's page without waiting for it.
    Status eval(std::string script) const {
        return on_main([script = std::move(script)](WindowBackend& window) mutable {
            return window.eval(std::move(script));
        });
    }

    // Evaluates a script and hands its completion value, as compact JSON text, to `done` on the
    // main thread; nullopt when the script threw or gave no value. For a hung page `done` runs
    // late or never. Fails when the request cannot be accepted (the window is gone).
    Status eval_with_result(std::string script,
                            std::function<void(std::optional<std::string>)> done) const {
        return on_main(
            [script = std::move(script), done = std::move(done)](WindowBackend& window) mutable {
                return window.eval_with_result(std::move(script), std::move(done));
            });
    }

    Status show() const {
        return on_main([](WindowBackend& window) { return window.show(); });
    }
    Status unminimize() const {
        return on_main([](WindowBackend& window) { return window.unminimize(); });
    }
    Status focus() const {
        return on_main([](WindowBackend& window) { return window.focus(); });
    }
    // Closes the window without raising another close request.
    Status destroy() const {
        return on_main([](WindowBackend& window) { return window.destroy(); });
    }

    const std::shared_ptr<WindowBackend>& backend() const { return impl_; }

private:
    // On the main thread the operation runs now and its own answer comes back; elsewhere it is
    // posted, and the answer is whether it could be. A window gone before a posted operation
    // runs skips it.
    template <class Operation>
    Status on_main(Operation op) const {
        auto main = main_.lock();
        if (!main || impl_->gone()) return fail("the window \"" + impl_->label() + "\" is gone");
        if (main->is_main_thread()) return op(*impl_);
        bool posted = main->post([impl = impl_, op = std::move(op)]() mutable {
            if (!impl->gone()) (void)op(*impl);
        });
        if (!posted) return fail("the event loop has ended");
        return {};
    }

    std::shared_ptr<WindowBackend> impl_;
    std::weak_ptr<Threads> main_;
};

// ---- Window events -----------------------------------------------------------------------------
// File paths arrive as the file system's bytes, which need not be UTF-8.
struct CloseRequested {
    bool prevent = false;  // set by the handler to keep the window open
};
struct DragEnter {
    std::vector<std::string> paths;
    double x = 0, y = 0;  // physical pixels
};
struct DragOver {
    double x = 0, y = 0;
};
struct DragDrop {
    std::vector<std::string> paths;
    double x = 0, y = 0;
};
struct DragLeave {};
using WindowEvent = std::variant<CloseRequested, DragEnter, DragOver, DragDrop, DragLeave>;

class App;
// The application comes with each event: the handler is registered before the application exists.
using WindowEventHandler = std::function<void(App, Window, WindowEvent&)>;

}  // namespace platform
