/*
 * Builds the event scripts by joining text and evaluates them in the page's window.
 */
#include "src/page/page_events.hpp"
#include "src/page/window_label.hpp"

namespace varnex::page_events {

const char* const close_request =
    "window.dispatchEvent(new CustomEvent('varnex-close-request', { cancelable: true }))";

// Neither argument is escaped: the name must hold no quote or backslash, and the detail must
// already be valid JSON.
std::string with_detail(std::string_view name, std::string_view detail_json) {
    std::string script = "window.dispatchEvent(new CustomEvent('";
    script.reserve(script.size() + name.size() + detail_json.size() + 16);
    script += name;
    script += "', { detail: ";
    script += detail_json;
    script += " }))";
    return script;
}

// The id lands unescaped inside a single-quoted JavaScript string, so it must hold no quote,
// backslash or line break.
std::string menu_bar(std::string_view id) {
    std::string script = "window.dispatchEvent(new CustomEvent('varnex-menu-bar', { detail: '";
    script += id;
    script += "' }))";
    return script;
}

void send(platform::App app, std::string script) {
    if (auto window = app.window(page::window_label)) (void)window->eval(std::move(script));
}

}  // namespace varnex::page_events
