#include "tools/url/json_request.hpp"

#include <limits>

#include "platform/page_wire/json_reader.hpp"

namespace varnex_url {

namespace {

// As JSON.parse: no bound on the nesting (the reader never recurses), no byte order mark inside
// a line, lone surrogate escapes as U+FFFD and numbers past double's range as infinities.
const platform::page_wire::ReadRules json_parse_rules{
    .max_depth = std::numeric_limits<std::size_t>::max(),
    .skip_byte_order_mark = false,
    .replace_lone_surrogates = true,
    .infinite_numbers = true,
};

}  // namespace

bool RequestReader::read(std::string_view line, Request& r) {
    r.has_input = false;
    r.base_ok = true;
    r.has_base = false;
    if (platform::page_wire::read_json(line, json_parse_rules, value_) !=
            platform::page_wire::ReadFault::none ||
        !value_.is_object())
        return false;
    if (auto input = value_.find("input"); input != value_.end() && input->is_string()) {
        r.has_input = true;
        r.input = input->get_ref<const std::string&>();
    }
    if (auto base = value_.find("base"); base != value_.end()) {
        r.has_base = true;
        r.base_ok = base->is_string();
        if (r.base_ok) r.base = base->get_ref<const std::string&>();
    }
    return true;
}

}  // namespace varnex_url
