// One page call's text as it reaches the shell: its header read by scanning, its arguments
// parsed, and the answer written back. Whatever the page sent, the answer is JSON.
#include <nlohmann/json.hpp>

#include "platform/page_wire/page_wire.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    auto call = platform::page_wire::read_call(text);
    nlohmann::json id = call.id ? nlohmann::json(*call.id) : nlohmann::json(nullptr);
    if (!call.problem.empty()) {
        fuzz::require(nlohmann::json::accept(platform::page_wire::rejected_text(id, call.problem)),
                      "the refusal of a malformed call is not JSON");
        return 0;
    }
    fuzz::require(call.rest.data() >= text.data() &&
                      call.rest.data() + call.rest.size() <= text.data() + text.size(),
                  "the arguments' view leaves the call's text");
    auto arguments = platform::page_wire::parse_arguments(call.rest);
    std::string answer = arguments
                             ? platform::page_wire::resolved_text(id, *arguments)
                             : platform::page_wire::rejected_text(id, arguments.error().message);
    fuzz::require(nlohmann::json::accept(answer), "an answer is not JSON");
    // A command's error text may carry any bytes the page chose.
    fuzz::require(nlohmann::json::accept(platform::page_wire::rejected_text(id, call.command)),
                  "an answer echoing the command is not JSON");
    fuzz::require(nlohmann::json::accept(platform::page_wire::resolved_text(id, call.command)),
                  "an answer with the command as its value is not JSON");
    return 0;
}
