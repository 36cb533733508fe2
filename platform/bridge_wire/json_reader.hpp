#pragma once
// A JSON reader for the page's call arguments: the same values as nlohmann's parser builds, and
// the same texts refused (a leading byte order mark skipped, strict UTF-8, a later duplicate key
// winning), in one pass that also bounds the nesting. Strings, which carry the bulk of large
// calls, are copied in runs between escapes, not byte by byte; it never recurses.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace bridge_wire {

enum class ReadFault { none, not_json, too_deep };

// Reads `text` into `out`; nesting of arrays and objects deeper than `max_depth` (the outermost
// counting as one) stops the read before anything deeper is built. On a fault `out` is null.
ReadFault read_json(std::string_view text, std::size_t max_depth, nlohmann::json& out);

}  // namespace bridge_wire
