// varnex-url: answers JSON Lines URL requests on standard input, one answer line per request, as
// `new URL(input, base)` would give it. See json_request.hpp for the request form.
//
// Streaming: the tool answers what it has read before it reads on, and keeps reading while its
// output waits for the reader (standard output is polled, not blocked on), so a driver that writes
// everything first and reads concurrently never deadlocks it. Pending output is bounded; past the
// bound the tool stops reading until the driver catches up.

#include "platform/files/os_error.hpp"
#include "platform/page_wire/json_text.hpp"
#include "platform/url/url.hpp"
#include "platform/utf8/utf8.hpp"
#include "tools/url/json_request.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t read_chunk = 256 * 1024;
constexpr size_t write_high_water = 8 * 1024 * 1024;
constexpr size_t carry_keep = 4 * 1024 * 1024;

class Output {
public:
    Output() {
        struct stat st {};
        if (fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            flags_ = fcntl(1, F_GETFL);
            if (flags_ != -1 && !(flags_ & O_NONBLOCK) &&
                fcntl(1, F_SETFL, flags_ | O_NONBLOCK) == 0)
                nonblocking_ = true;
        }
        buf_.reserve(1 << 20);
    }
    ~Output() {
        if (nonblocking_) fcntl(1, F_SETFL, flags_);
    }

    std::string& buffer() { return buf_; }
    size_t pending() const { return buf_.size() - sent_; }
    bool nonblocking() const { return nonblocking_; }

    // Writes what the pipe takes now (all of it when blocking). False on a write error.
    bool write_some() {
        while (sent_ < buf_.size()) {
            ssize_t w = ::write(1, buf_.data() + sent_, buf_.size() - sent_);
            if (w > 0) {
                sent_ += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return false;
        }
        if (sent_ == buf_.size()) {
            buf_.clear();
            sent_ = 0;
        } else if (sent_ > buf_.size() / 2) {
            buf_.erase(0, sent_);
            sent_ = 0;
        }
        return true;
    }

    bool drain() {
        while (pending()) {
            if (!write_some()) return false;
            if (pending()) {
                pollfd pfd{1, POLLOUT, 0};
                if (poll(&pfd, 1, -1) < 0 && errno != EINTR) return false;
            }
        }
        return true;
    }

private:
    std::string buf_;
    size_t sent_ = 0;
    int flags_ = -1;
    bool nonblocking_ = false;
};

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's destructor, which does not throw
class Answerer {
public:
    void answer(std::string_view line, std::string& out) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return;
        // Bytes that are not UTF-8 read as U+FFFD, as a UTF-8 text reader would see them.
        if (platform::utf8::valid_prefix(line) != line.size()) {
            repaired_.clear();
            platform::utf8::append_lossy(repaired_, line);
            line = repaired_;
        }
        if (!reader_.read(line, req_) || !req_.has_input || !req_.base_ok) return failure(out);
        std::optional<platform::url::Url> base;
        if (req_.has_base) {
            base = platform::url::parse(req_.base);
            if (!base) return failure(out);
        }
        auto u = platform::url::parse(req_.input, base ? &*base : nullptr);
        if (!u) return failure(out);
        write(*u, out);
    }

private:
    static void failure(std::string& out) { out.append("{\"failure\":true}\n"); }

    // Escaped as JSON.stringify escapes it. A serialised URL is ASCII, so the repair never runs.
    static void member(std::string& out, const char* name, std::string_view value) {
        out.append(name);
        if (!platform::page_wire::append_quoted(out, value))
            (void)platform::page_wire::append_quoted(out, platform::utf8::lossy(value));
    }

    static void write(const platform::url::Url& u, std::string& out) {
        member(out, "{\"href\":", u.href());
        member(out, ",\"origin\":", u.origin());
        member(out, ",\"protocol\":", u.protocol());
        member(out, ",\"username\":", u.username());
        member(out, ",\"password\":", u.password());
        member(out, ",\"host\":", u.host());
        member(out, ",\"hostname\":", u.hostname());
        member(out, ",\"port\":", u.port());
        member(out, ",\"pathname\":", u.pathname());
        member(out, ",\"search\":", u.search());
        member(out, ",\"hash\":", u.hash());
        out.append("}\n");
    }

    varnex_url::RequestReader reader_;
    varnex_url::Request req_;
    std::string repaired_;
};

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): errors are values; what could throw ends the run
int main() {
    std::signal(SIGPIPE, SIG_IGN);
    Output output;
    Answerer answerer;
    std::string carry;  // an incomplete line from earlier reads
    std::string chunk(read_chunk, '\0');
    bool input_open = true;
    bool at_start = true;  // a byte order mark may open the stream, as in any UTF-8 text

    while (input_open) {
        if (output.pending() >= write_high_water || (!output.nonblocking() && output.pending())) {
            if (!output.drain()) {
                std::fprintf(stderr, "varnex-url: cannot write answers\n");
                return 1;
            }
        }
        if (output.pending()) {
            // Wait for input or for room in the output pipe, whichever comes first.
            pollfd pfd[2] = {{0, POLLIN, 0}, {1, POLLOUT, 0}};
            if (poll(pfd, 2, -1) < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "%s\n",
                             platform::files::os_error("varnex-url: poll", errno).c_str());
                return 1;
            }
            if (pfd[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
                if (!output.write_some()) {
                    std::fprintf(stderr, "varnex-url: cannot write answers\n");
                    return 1;
                }
            }
            if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        ssize_t n = ::read(0, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            std::fprintf(stderr, "%s\n",
                         platform::files::os_error("varnex-url: read", errno).c_str());
            return 1;
        }
        if (n == 0) {
            input_open = false;
            if (!carry.empty()) answerer.answer(carry, output.buffer());
            break;
        }
        std::string_view data(chunk.data(), static_cast<size_t>(n));
        if (at_start) {
            // A byte order mark split over two reads is rare enough to be read as text.
            if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
            at_start = false;
        }
        std::string& out = output.buffer();
        size_t pos = 0;
        if (!carry.empty()) {
            size_t nl = data.find('\n');
            if (nl == std::string_view::npos) {
                carry.append(data);
                continue;
            }
            carry.append(data.substr(0, nl));
            answerer.answer(carry, out);
            carry.clear();
            if (carry.capacity() > carry_keep) carry.shrink_to_fit();
            pos = nl + 1;
        }
        while (pos < data.size()) {
            const void* nl = std::memchr(data.data() + pos, '\n', data.size() - pos);
            if (!nl) {
                carry.assign(data.substr(pos));
                break;
            }
            size_t end = static_cast<size_t>(static_cast<const char*>(nl) - data.data());
            answerer.answer(data.substr(pos, end - pos), out);
            pos = end + 1;
        }
        if (output.nonblocking() && !output.write_some()) {
            std::fprintf(stderr, "varnex-url: cannot write answers\n");
            return 1;
        }
    }
    if (!output.drain()) {
        std::fprintf(stderr, "varnex-url: cannot write answers\n");
        return 1;
    }
    return 0;
}
