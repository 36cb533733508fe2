// The engine's standard output, line by line, as the readiness wait and the reader thread read
// it: the first byte sets how many bytes each read delivers, the rest is what the engine wrote.
// Lines stay within their bound, a request reaches the answerer without its "\n", and every
// line quoted for the log is one printable line.
#include <cstring>
#include <memory>

#include "platform/processes.hpp"
#include "platform/url/url.hpp"
#include "platform/utf8/utf8.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/reader.hpp"
#include "src/engine/text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

namespace processes = platform::processes;

class Written : public processes::Output {
public:
    Written(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}
    Read read(std::span<char> into, processes::Deadline) override {
        if (rest_.empty()) return {Status::end, 0};
        std::size_t n = std::min({into.size(), piece_, rest_.size()});
        std::memcpy(into.data(), rest_.data(), n);
        rest_.remove_prefix(n);
        return {Status::data, n};
    }

private:
    std::string_view rest_;
    std::size_t piece_;
};

class Swallowed : public processes::Input {
public:
    Wrote write(std::span<const std::string_view>, processes::Deadline) override {
        return Wrote::all;
    }
    void wake() override {}
    void close() override {}
};

void check_quoted(std::string_view bytes) {
    std::string quoted = varnex::engine::quoted_excerpt(bytes);
    fuzz::require(platform::utf8::valid(quoted), "a quoted line is not UTF-8");
    for (unsigned char c : quoted)
        fuzz::require(c >= 0x20 && c != 0x7F, "a quoted line holds a control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varnex::engine::OutputReader;
    if (size == 0) return 0;
    std::size_t piece = 1 + data[0] % 64 * 131;  // 1 byte to beyond the reader's buffer
    auto written = fuzz::text_of(data + 1, size - 1);

    // Before readiness: address lines.
    OutputReader waiting(std::make_unique<Written>(written, piece));
    for (;;) {
        auto line = waiting.next(varnex::engine::address_line_limit);
        if (line.status != OutputReader::Status::line) break;
        fuzz::require(line.bytes.size() <= varnex::engine::address_line_limit,
                      "a line beyond its bound was kept");
        check_quoted(line.bytes);
        if (!line.valid_utf8) continue;
        fuzz::require(platform::utf8::valid(line.bytes), "a line said to be UTF-8 is not");
        auto text = varnex::engine::trim_unicode_space(line.bytes);
        if (auto page = platform::url::parse(text)) (void)page->origin();
    }

    // After readiness: requests, answered on the engine's input.
    auto input = std::make_shared<varnex::engine::StdinHandle>(std::make_unique<Swallowed>());
    varnex::engine::read_engine_output(
        std::make_unique<OutputReader>(std::make_unique<Written>(written, piece)), input,
        [](std::string_view line) -> std::optional<std::string> {
            fuzz::require(line.size() <= varnex::engine::request_line_limit,
                          "a request beyond its bound was answered");
            // A last line without "\n" keeps a "\r" it ends with: only "\r\n" is a line end.
            fuzz::require(line.find('\n') == std::string_view::npos,
                          "a request reached the answerer with its line end");
            fuzz::require(platform::utf8::valid(line), "a request that is not UTF-8 was answered");
            if (line == "key?") return std::string(R"({"key":"k"})");
            return std::nullopt;
        });
    return 0;
}
