// The engine output's text rules: the white space the readiness wait trims, and the reader's
// lines across its 8192-byte buffer.
#include <gtest/gtest.h>

#include <thread>

#include "platform/processes.hpp"
#include "src/engine/reader.hpp"
#include "src/engine/text.hpp"

namespace {

using varnex::engine::OutputReader;

TEST(EngineText, TrimsUnicodeWhiteSpace) {
    const std::pair<std::string, std::string> cases[] = {
        {"  http://a/ \r\n", "http://a/"},
        {"\t\v\f key?", "key?"},
        {"\xc2\xa0\xe2\x80\x83x\xe3\x80\x80\xc2\x85", "x"},  // NBSP, EM SPACE, IDEOGRAPHIC, NEL
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},                  // ZERO WIDTH SPACE is not white space
        {"a b", "a b"},
        {" \n ", ""},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(varnex::engine::trim_unicode_space(text), trimmed) << text;
}

// Writes `data` into a pipe from another thread and reads it back line by line.
std::vector<OutputReader::Line> lines_of(const std::string& data, std::size_t keep) {
    auto pipe = platform::processes::make_pipe();
    EXPECT_TRUE(pipe);
    std::thread writer([&, input = std::move(pipe->input)] {
        std::string_view rest = data;
        while (!rest.empty()) {
            // Small, uneven writes, so lines and sequences straddle the reads.
            const std::string_view piece[1] = {rest.substr(0, 3001)};
            if (input->write(piece, std::nullopt) != platform::processes::Input::Wrote::all) break;
            rest.remove_prefix(piece[0].size());
        }
        input->close();
    });
    OutputReader reader(std::move(pipe->output));
    std::vector<OutputReader::Line> out;
    for (;;) {
        auto line = reader.next(keep);
        if (line.status != OutputReader::Status::line) break;
        out.push_back(std::move(line));
    }
    writer.join();
    return out;
}

TEST(EngineReader, LinesAcrossTheBuffer) {
    std::string big(20000, 'x');
    std::string euro_at_the_edge = std::string(8190, 'e') + "\xe2\x82\xac" + "\n";
    auto lines = lines_of(big + "\n" + euro_at_the_edge + "short\n" + "\xff\n" + "last", 100'000);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].bytes, big + "\n");
    EXPECT_EQ(lines[1].bytes, euro_at_the_edge);
    EXPECT_TRUE(lines[1].valid_utf8);
    EXPECT_EQ(lines[2].bytes, "short\n");
    EXPECT_FALSE(lines[3].valid_utf8);
    EXPECT_EQ(lines[4].bytes, "last");  // ended by the end of output
    for (const auto& line : lines) EXPECT_FALSE(line.overlong);
}

TEST(EngineReader, KeepsOnlyAPrefixButChecksTheWholeLine) {
    std::string long_line = "key?" + std::string(50000, ' ') + "\xff" + "\n";
    auto lines = lines_of(long_line + "key?\n", 64);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].overlong);
    EXPECT_EQ(lines[0].bytes, long_line.substr(0, 64));
    EXPECT_FALSE(lines[0].valid_utf8);  // the bad byte lay far beyond what was kept
    EXPECT_EQ(lines[1].bytes, "key?\n");
    EXPECT_FALSE(lines[1].overlong);
}

TEST(EngineReader, DeadlinePassesWithoutALine) {
    auto pipe = platform::processes::make_pipe();
    ASSERT_TRUE(pipe);
    OutputReader reader(std::move(pipe->output));
    auto line = reader.next(64, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    EXPECT_EQ(line.status, OutputReader::Status::timed_out);
    pipe->input->close();
    EXPECT_EQ(reader.next(64).status, OutputReader::Status::end);
}

// The deadline bounds the waiting, not the reading: bytes already in the pipe when the reader
// comes late are still read, and only an empty pipe times out.
TEST(EngineReader, ReadsWhatIsAlreadyThereWhenItComesAfterTheDeadline) {
    using namespace std::chrono_literals;
    auto pipe = platform::processes::make_pipe();
    ASSERT_TRUE(pipe);
    OutputReader reader(std::move(pipe->output));
    const std::string_view written[1] = {"http://127.0.0.1:8123/\nkey?\n"};
    ASSERT_EQ(pipe->input->write(written, std::nullopt), platform::processes::Input::Wrote::all);
    auto passed = std::chrono::steady_clock::now() - 1s;
    auto first = reader.next(64, passed);
    EXPECT_EQ(first.status, OutputReader::Status::line);
    EXPECT_EQ(first.bytes, "http://127.0.0.1:8123/\n");
    EXPECT_EQ(reader.next(64, passed).bytes, "key?\n");  // from the buffer
    EXPECT_EQ(reader.next(64, passed).status, OutputReader::Status::timed_out);
}

}  // namespace
