#pragma once
// The JSON reader: for the page's call arguments the same values as nlohmann's parser builds, and
// the same texts refused (a leading byte order mark skipped, strict UTF-8, a later duplicate key
// winning), in one pass that also bounds the nesting. Strings, which carry the bulk of large
// calls, are copied in runs between escapes, not byte by byte; it never recurses. The URL tool
// reads its requests with it too, as JavaScript's JSON.parse reads them (ReadRules).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace platform::page_wire {

enum class ReadFault { none, not_json, too_deep };

// Where readers of JSON differ. The defaults are nlohmann's.
struct ReadRules {
    // Nesting of arrays and objects deeper than this (the outermost counting as one) stops the
    // read before anything deeper is built.
    std::size_t max_depth;
    bool skip_byte_order_mark = true;  // one that opens the text
    // JSON.parse's way: an escaped lone surrogate reads as U+FFFD, as a UTF-16 string turned
    // into UTF-8 would hold it. Otherwise the text is refused.
    bool replace_lone_surrogates = false;
    // JSON.parse's way: a number beyond the range of double reads as an infinity. Otherwise
    // the text is refused.
    bool infinite_numbers = false;
};

// Reads `text` into `out`. On a fault `out` is null.
ReadFault read_json(std::string_view text, const ReadRules& rules, nlohmann::json& out);
// With nlohmann's rules.
ReadFault read_json(std::string_view text, std::size_t max_depth, nlohmann::json& out);

}  // namespace platform::page_wire
