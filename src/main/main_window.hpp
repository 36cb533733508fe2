#pragma once
// The window "main": the page's grants and the window that shows the engine's page. Built once,
// in the setup hook, after the engine is ready; every other part finds it again by its label.

#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/url/url.hpp"
#include "src/page/window_label.hpp"

namespace varnex::main_window {

// The page address with the pair window=mac appended to its query (the fragment stays last).
platform::url::Url address(const platform::url::Url& page);

// The five grants, in order, each bound to the window "main" with `origin` as its remote scope.
std::vector<platform::acl::Capability> capabilities(const std::string& origin);

// The window's fixed settings, loading `address`, created hidden, titled with the product name.
platform::WindowConfig config(const platform::url::Url& address, const std::string& product_name);

// Grants the capabilities, builds the window on the page and shows it. Main thread. Any error
// ends start-up.
platform::Status open(platform::App app, const platform::url::Url& page);

}  // namespace varnex::main_window
