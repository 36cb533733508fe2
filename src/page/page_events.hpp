#pragma once
// The scripts that carry the shell's DOM events into the page, and sending them to the window
// "main". Every event is a CustomEvent dispatched on `window`.

#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace varnex::page_events {

// "window.dispatchEvent(new CustomEvent('<name>', { detail: <json> }))": the detail inserted as a
// JavaScript object literal (compact JSON text), not as a string.
std::string with_detail(std::string_view name, std::string_view detail_json);

// "window.dispatchEvent(new CustomEvent('varnex-menu-bar', { detail: '<id>' }))"
std::string menu_bar(std::string_view id);

// "window.dispatchEvent(new CustomEvent('varnex-close-request', { cancelable: true }))"
extern const char* const close_request;

// Evaluates the script in the window "main" without waiting; nothing when there is no such
// window; evaluation errors are discarded.
void send(platform::App app, std::string script);

}  // namespace varnex::page_events
