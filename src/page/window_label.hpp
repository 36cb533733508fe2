#pragma once
// The label of the one window that shows the engine's page: every part of the core finds the
// window by it, and the page's grants are bound to it.

namespace varnex::page {

inline constexpr const char* window_label = "main";

}  // namespace varnex::page
