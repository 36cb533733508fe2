#pragma once
// One JSON Lines request, {"input": "...", "base": "..."}: the whole line must be valid JSON as
// JavaScript's JSON.parse reads it (other members are checked and skipped, at any depth), read by
// the shell's one JSON reader. The strings go into caller-owned buffers that keep their capacity
// from line to line.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnex_url {

struct Request {
    std::string input;
    std::string base;
    bool has_input = false;  // the last "input" member was a string
    bool base_ok = true;     // no "base" member, or the last one was a string
    bool has_base = false;
};

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's destructor, which does not throw
class RequestReader {
public:
    // False when the line is not a JSON object; `r` then holds garbage.
    bool read(std::string_view line, Request& r);

private:
    nlohmann::json value_;
};

}  // namespace varnex_url
