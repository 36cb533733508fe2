#pragma once
// Reports file drags from other programs over the web view as window events: enter (paths,
// position), over (position), drop (paths, position), leave. The web view gets the drag too, as
// a browser's page would (DOM drag events, file inputs); drags that start in the page itself, or
// offer no file list, are not reported. Positions are in physical pixels of the web view. Main
// thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window.hpp"

namespace platform::linux_backend {

using DragReport = std::function<void(platform::WindowEvent&)>;

void take_file_drops(WebKitWebView* view, DragReport report);

// The local paths of a text/uri-list, as file-system bytes; non-file URIs are ignored.
std::vector<std::string> paths_of_uri_list(const std::string& uri_list);

}  // namespace platform::linux_backend
