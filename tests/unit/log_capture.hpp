#pragma once
// The application log as tests read it back: descriptor 2 captured into a temporary file, and
// the line layout "YYYY-MM-DD HH:MM:SS.mmm [level] text".

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace log_capture {

// True when `text` starts with the pattern, where '9' stands for any digit.
inline bool starts_like(std::string_view text, std::string_view pattern) {
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                              : text[i] != pattern[i])
            return false;
    }
    return true;
}

// The time stamp that begins every line, in starts_like's pattern.
inline constexpr std::string_view stamp = "9999-99-99 99:99:99.999 ";

struct LogLine {
    std::string level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << "[" << line.level << "] " << line.text;
}

// Points descriptor 2 at a temporary file for the capture's life. What it caught is echoed to
// the real standard error when the test failed, so sanitizer reports are never lost.
class LogCapture {
public:
    LogCapture() {
        char name[] = "/tmp/varnex-log-XXXXXX";
        fd_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(2);
        ::dup2(fd_, 2);
    }
    ~LogCapture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        if (::testing::Test::HasFailure()) {
            auto text = raw();
            (void)!::write(2, text.data(), text.size());
        }
        ::close(fd_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string raw() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }

    // Every line of the log's layout; anything else (a sanitizer's report) fails the test.
    std::vector<LogLine> lines() const {
        std::vector<LogLine> result;
        std::istringstream in(raw());
        for (std::string line; std::getline(in, line);) {
            if (auto parsed = parse(line))
                result.push_back(*parsed);
            else
                ADD_FAILURE() << "not a log line: " << line;
        }
        return result;
    }

    // "YYYY-MM-DD HH:MM:SS.mmm [level] text", the year with 4 digits or more.
    static std::optional<LogLine> parse(const std::string& line) {
        std::size_t year = 0;
        while (year < line.size() && std::isdigit(static_cast<unsigned char>(line[year]))) ++year;
        if (year < 4) return std::nullopt;
        const std::string shape = "-00-00 00:00:00.000 [";  // 0: a digit
        if (line.size() < year + shape.size()) return std::nullopt;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            char c = line[year + i];
            if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i])
                return std::nullopt;
        }
        auto rest = line.substr(year + shape.size());
        for (std::string level : {"info", "error"})
            if (rest.rfind(level + "] ", 0) == 0)
                return LogLine{level, rest.substr(level.size() + 2)};
        return std::nullopt;
    }

private:
    int fd_ = -1;
    int saved_ = -1;
};

}  // namespace log_capture
