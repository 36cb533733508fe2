#pragma once
// Windows in the seam: what the core asks of a window, the handle it holds, and the events a
// window raises. A Window handle may outlive its window: every operation then fails softly with
// an Error.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/acl/web_permissions.hpp"
#include "platform/result.hpp"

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

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual const std::string& label() const = 0;
    virtual Status eval(std::string script) = 0;
    virtual Status eval_with_result(std::string script,
                                    std::function<void(std::optional<std::string>)> done) = 0;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    virtual Status destroy() = 0;
};

class Window {
public:
    explicit Window(std::shared_ptr<WindowBackend> impl) : impl_(std::move(impl)) {}

    const std::string& label() const { return impl_->label(); }

    // Evaluates a script in the top frame of the window's page without waiting for it.
    Status eval(std::string script) const { return impl_->eval(std::move(script)); }

    // Evaluates a script and hands its completion value, as compact JSON text, to `done` on the
    // main thread; nullopt when the script threw or gave no value. For a hung page `done` runs
    // late or never. Fails when the request cannot be accepted (the window is gone).
    Status eval_with_result(std::string script,
                            std::function<void(std::optional<std::string>)> done) const {
        return impl_->eval_with_result(std::move(script), std::move(done));
    }

    Status show() const { return impl_->show(); }
    Status unminimize() const { return impl_->unminimize(); }
    Status focus() const { return impl_->focus(); }
    // Closes the window without raising another close request.
    Status destroy() const { return impl_->destroy(); }

    const std::shared_ptr<WindowBackend>& backend() const { return impl_; }

private:
    std::shared_ptr<WindowBackend> impl_;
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
