#pragma once
// A reader for one JSON Lines request, {"input": "...", "base": "..."}: the whole line must be
// valid JSON (other members are checked and skipped, at any depth), the strings are unescaped
// into caller-owned buffers that keep their capacity from line to line.

#include <string>
#include <string_view>
#include <vector>

namespace varnex_url {

struct Request {
    std::string input;
    std::string base;
    bool has_input = false;  // the last "input" member was a string
    bool base_ok = true;     // no "base" member, or the last one was a string
    bool has_base = false;
};

class RequestReader {
public:
    // False when the line is not a JSON object; `r` then holds garbage.
    bool read(std::string_view line, Request& r);

private:
    bool string(std::string* out);
    bool skip_value();
    bool number();
    bool literal(std::string_view word);
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    }

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    std::string key_;
    std::vector<char> stack_;
};

// Appends `s` as a JSON string, escaped as JSON.stringify does.
void append_json_string(std::string& out, std::string_view s);

}  // namespace varnex_url
