// varnex-url as other tools drive it: a real child process with pipes. Bad input gets a clear
// failure answer and the lines after it are still answered; nothing hangs or crashes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Child {
    pid_t pid = -1;
    int in = -1;   // the child's standard input, our write end
    int out = -1;  // the child's standard output, our read end
};

Child start() {
    int to[2], from[2];
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        execl(VARNEX_URL_TOOL, VARNEX_URL_TOOL, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    return {pid, to[1], from[0]};
}

int finish(Child& c) {
    if (c.in >= 0) close(c.in);
    if (c.out >= 0) close(c.out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return status;
}

// Writes `input` from a thread while reading every answer, as a driver must.
std::string run(const std::string& input, int* exit_status = nullptr) {
    Child c = start();
    EXPECT_GT(c.pid, 0);
    std::thread writer([&] {
        size_t off = 0;
        while (off < input.size()) {
            ssize_t w = write(c.in, input.data() + off, input.size() - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            off += static_cast<size_t>(w);
        }
        close(c.in);
    });
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t r = read(c.out, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    writer.join();
    c.in = -1;
    int status = finish(c);
    if (exit_status) *exit_status = status;
    return out;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        v.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

std::string href_of(const std::string& answer) {
    const std::string key = "{\"href\":\"";
    if (answer.compare(0, key.size(), key) != 0) return "(failure)";
    return answer.substr(key.size(), answer.find("\",\"origin\"") - key.size());
}

const std::string failure = "{\"failure\":true}";

TEST(UrlTool, AnswersInOrderWithEveryMemberInOrder) {
    int status = -1;
    auto out =
        lines(run("{\"input\":\"https://u:p@h:8080/a?b#c\"}\n{\"base\":\"http://e/a/"
                  "b\",\"input\":\"../c\"}\n",
                  &status));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0],
              "{\"href\":\"https://u:p@h:8080/a?b#c\",\"origin\":\"https://"
              "h:8080\",\"protocol\":\"https:\","
              "\"username\":\"u\",\"password\":\"p\",\"host\":\"h:8080\",\"hostname\":\"h\","
              "\"port\":\"8080\","
              "\"pathname\":\"/a\",\"search\":\"?b\",\"hash\":\"#c\"}");
    EXPECT_EQ(href_of(out[1]), "http://e/c");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UrlTool, BadLinesFailAndTheNextLineIsStillAnswered) {
    const char* bad[] = {
        "{",
        "}",
        "[]",
        "null",
        "\"http://e/\"",
        "{\"input\":1}",
        "{\"input\":null}",
        "{\"inp\":\"http://e/\"}",
        "{\"input\":\"http://e/\",}",
        "{\"input\":\"http://e/\"} x",
        "{\"input\":\"http://e/\" \"base\":\"x\"}",
        "{\"input\":\"http://e/\",\"base\":null}",
        "{\"input\":\"http://e/\",\"base\":7}",
        "{\"input\":\"a\\qb\"}",
        "{\"input\":\"\\u12\"}",
        "{\"input\":\"\\u12G4\"}",
        "{\"input\":\"a\tb\"}",
        "{'input':'http://e/'}",
        "{\"input\":\"http://e/\",\"x\":01}",
        "{\"input\":\"http://e/\",\"x\":1.}",
        "{\"input\":\"http://e/\",\"x\":tru}",
        "{\"input\":\"http://e/\",\"x\":[1,]}",
        "{\"input\":\"http://e/\",\"x\":{\"a\"}}",
        "{\"input\":\"http://e/",
        "   ",
        "{\"input\":\"http://e/\",\"base\":\"not a url\"}",
        "{\"input\":\"not a url\"}",
        "\xFF{\"input\":\"http://e/\"}",
        "\xEF\xBB\xBF{\"input\":\"http://e/\"}",  // a byte order mark only opens the stream
    };
    std::string in;
    for (const char* b : bad) in += std::string(b) + "\n{\"input\":\"http://ok/\"}\n";
    auto out = lines(run(in));
    ASSERT_EQ(out.size(), 2 * (sizeof bad / sizeof *bad));
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], failure) << "line: " << bad[i / 2];
        EXPECT_EQ(href_of(out[i + 1]), "http://ok/") << "after: " << bad[i / 2];
    }
}

TEST(UrlTool, OtherMembersOfAnyShapeAreSkipped) {
    auto out =
        lines(run("{\"x\":{\"a\":[1,-2.5e+3,true,false,null,{\"b\":\"\\\"}\"}]},\"input\":\"http://"
                  "e/\",\"y\":[1e400,-1e999]}\n"
                  "{\"input\":\"http://first/\",\"input\":\"http://last/\"}\n"
                  "  {  \"input\"  :  \"http://e/\"  }  \r\n"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(href_of(out[0]), "http://e/");
    EXPECT_EQ(href_of(out[1]), "http://last/");
    EXPECT_EQ(href_of(out[2]), "http://e/");
}

TEST(UrlTool, JsonEscapesReachTheParser) {
    auto out =
        lines(run("{\"input\":\"http://e/\\u0000?\\u0000#\\u0000x\"}\n"
                  "{\"input\":\"http://e/\\ud83d\\ude00\"}\n"
                  "{\"input\":\"http://e/\\ud800x\"}\n"
                  "{\"input\":\"http://e/\\udc00\"}\n"
                  "{\"input\":\"http://e/\\ud800\\u0041\"}\n"
                  "{\"input\":\"\\u0068ttp:\\/\\/e\\/\\t\\n\\r\\b\\fx\"}\n"
                  "{\"input\":\"sc:a\\\"b\\\\c\"}\n"
                  "{\"input\":\"http://e\\u0000/\"}\n"));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(href_of(out[0]), "http://e/%00?%00#%00x");
    EXPECT_EQ(href_of(out[1]), "http://e/%F0%9F%98%80");
    EXPECT_EQ(href_of(out[2]), "http://e/%EF%BF%BDx");  // a lone surrogate is U+FFFD
    EXPECT_EQ(href_of(out[3]), "http://e/%EF%BF%BD");
    EXPECT_EQ(href_of(out[4]), "http://e/%EF%BF%BDA");
    EXPECT_EQ(href_of(out[5]), "http://e/%08%0Cx");
    EXPECT_EQ(href_of(out[6]), "sc:a\\\"b\\\\c");  // escaped again on the way out
    EXPECT_EQ(out[7], failure);
}

TEST(UrlTool, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    auto out =
        lines(run("{\"input\":\"http://e/\xFF\xC3\"}\n{\"input\":\"http://\xFF/"
                  "\"}\n{\"input\":\"http://e/\xC3\xA9\"}\n"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(href_of(out[0]), "http://e/%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(out[1], failure);
    EXPECT_EQ(href_of(out[2]), "http://e/%C3%A9");
}

TEST(UrlTool, EmptyLinesGetNoAnswerAndTheLastLineNeedsNoNewline) {
    auto out =
        lines(run("\xEF\xBB\xBF\n\r\n{\"input\":\"http://a/\"}\r\n\n\n{\"input\":\"http://b/\"}"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(href_of(out[0]), "http://a/");
    EXPECT_EQ(href_of(out[1]), "http://b/");
}

TEST(UrlTool, MultiMegabyteLinesAndDeepNesting) {
    std::string path(6 * 1024 * 1024, 'a');
    for (size_t i = 0; i < path.size(); i += 1000) path[i] = '/';
    std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') +
                       ",\"input\":\"http://deep/\"}";
    std::string unclosed = "{\"x\":" + std::string(200000, '[') + "}";
    std::string in = "{\"input\":\"http://e" + path + "\"}\n" + deep + "\n" + unclosed + "\n" +
                     "{\"input\":\"http://" + std::string(3 * 1024 * 1024, 'h') + "/\"}\n" +
                     "{\"input\":\"http://after/\"}\n";
    auto out = lines(run(in));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(href_of(out[0]), "http://e" + path);
    EXPECT_EQ(href_of(out[1]), "http://deep/");
    EXPECT_EQ(out[2], failure);
    EXPECT_EQ(href_of(out[3]).size(), 3u * 1024 * 1024 + 8);
    EXPECT_EQ(href_of(out[4]), "http://after/");
}

TEST(UrlTool, ManyLinesAtOnceAllComeBackInOrder) {
    std::string in;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        in += "{\"input\":\"/p" + std::to_string(i) + "\",\"base\":\"http://e/\"}\n";
    auto out = lines(run(in));
    ASSERT_EQ(out.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; i += 9973) EXPECT_EQ(href_of(out[i]), "http://e/p" + std::to_string(i));
    EXPECT_EQ(href_of(out[n - 1]), "http://e/p" + std::to_string(n - 1));
}

// A driver that waits for each answer before it writes the next line gets it while the tool's
// standard input stays open.
TEST(UrlTool, AnswersEachLineBeforeTheInputEnds) {
    Child c = start();
    ASSERT_GT(c.pid, 0);
    for (int i = 0; i < 3; ++i) {
        std::string line = "{\"input\":\"http://e/" + std::to_string(i) + "\"}\n";
        ASSERT_EQ(write(c.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::string answer;
        while (answer.find('\n') == std::string::npos) {
            pollfd pfd{c.out, POLLIN, 0};
            ASSERT_EQ(poll(&pfd, 1, 20000), 1) << "no answer while the input is open";
            char buf[4096];
            ssize_t r = read(c.out, buf, sizeof buf);
            ASSERT_GT(r, 0);
            answer.append(buf, static_cast<size_t>(r));
        }
        EXPECT_EQ(href_of(answer.substr(0, answer.find('\n'))), "http://e/" + std::to_string(i));
    }
    int status = finish(c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
