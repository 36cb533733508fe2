#pragma once
// JSON string contents, scanned and written in runs: the bytes that need no care (printable
// ASCII other than the quote and the backslash, and well-formed UTF-8 after RFC 3629) are
// passed over eight at a time where they are ASCII, instead of one by one.

#include <string>
#include <string_view>

namespace platform::page_wire {

// The first byte from `p` that is a quote, a backslash, a control character or the start of
// malformed UTF-8; `end` when there is none.
const char* plain_run(const char* p, const char* end);

// Appends `text` as a JSON string, quotes included, escaped as nlohmann's dump() escapes it
// without ensure_ascii. False, with `out` as it was, when `text` is not well-formed UTF-8.
bool append_quoted(std::string& out, std::string_view text);

}  // namespace platform::page_wire
