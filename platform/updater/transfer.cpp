/*
 * Runs one blocking libcurl transfer and turns its outcome into a status code or a readable error.
 * Two callbacks work on one state object that lives in the caller's frame: one counts the body and
 * passes it to the sink, the other asks the pace rule whether to go on. A callback can only tell
 * libcurl to stop, so it first stores the reason there, and the code after the transfer picks it
 * up to word the error.
 */
#include "platform/updater/transfer.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/updater/endpoint.hpp"
#include "platform/updater/library_text.hpp"
#include "platform/url/log_form.hpp"

namespace platform::updater {
namespace {

// A function-local static is initialised once even when several threads arrive together, so the
// global set-up runs a single time and before the first handle is made.
void ensure_curl() {
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)ready;
}

using Clock = TransferPace::Clock;

// What the callbacks share with https_get. The sink is borrowed, which is enough because the
// transfer ends before https_get returns.
struct Transfer {
    const BodySink* sink;
    std::uint64_t max_bytes;
    // libcurl's own low-speed check averages over several seconds, so a burst followed by
    // silence would be noticed late; this one is exact.
    TransferPace pace;
    std::uint64_t received = 0;
    std::optional<Error> sink_error;
    TransferPace::Verdict verdict = TransferPace::Verdict::going;
};

// libcurl calls this about once a second even when nothing arrives, so every limit is noticed
// within a second of passing.
int on_progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t up_now) noexcept {
    auto* t = static_cast<Transfer*>(user);
    // Bytes in both directions count as progress, so sending a request is not taken for a stall.
    t->verdict = t->pace.at(Clock::now(), std::uint64_t(now) + std::uint64_t(up_now));
    return t->verdict == TransferPace::Verdict::going ? 0 : 1;
}

// Runs on the calling thread inside curl_easy_perform; nothing may throw out of it.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Counted before the sink sees the piece, so the one that crosses the limit is withheld
    // entirely: with a limit of 100 and 80 received, a piece of 30 makes 110 and none of it is
    // delivered.
    t->received += n;
    if (t->max_bytes != 0 && t->received > t->max_bytes) {
        t->sink_error =
            fail("the answer is larger than " + std::to_string(t->max_bytes) + " bytes");
        // Any count other than n makes libcurl end with CURLE_WRITE_ERROR, where https_get looks
        // for sink_error.
        return 0;
    }
    try {
        Status status = (*t->sink)(data, n);
        if (!status) {
            t->sink_error = status.error();
            return 0;
        }
    } catch (...) {
        t->sink_error = fail("out of memory while receiving");
        return 0;
    }
    return n;
}

// Lets unique_ptr release the handle on every return path.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

PaceLimits pace_limits(const TransferLimits& limits) {
    PaceLimits pace;
    pace.stall = std::chrono::seconds(limits.stall_seconds);
    pace.low_speed_bytes_per_second = limits.low_speed_bytes_per_second;
    pace.low_speed_window = std::chrono::seconds(limits.low_speed_window_seconds);
    pace.deadline = std::chrono::seconds(limits.deadline_seconds);
    return pace;
}

// Returns only when the transfer is over. The sink may already have taken part of the body when an
// error comes back, so the caller must discard what it stored.
Result<long> https_get(const std::string& url, const TransferLimits& limits, const BodySink& sink) {
    if (!is_https(url)) return fail("not an https address: " + url::for_log(url));
    ensure_curl();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return fail("cannot start a transfer");
    CURL* c = curl.get();

    char detail[CURL_ERROR_SIZE] = {0};
    // The clock starts here, so name lookup and connecting count towards the deadline.
    Transfer transfer{&sink, limits.max_bytes, TransferPace(pace_limits(limits), Clock::now())};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    // Keeps libcurl from using signals for its time-outs, which would disturb a process with other
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Statuses from 400 up fail before their body is delivered, so an error page does not reach
    // the sink as content.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    curl_easy_setopt(c, CURLOPT_USERAGENT, limits.user_agent.c_str());
    if (!limits.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.ca_file.c_str());
    // Ends early when the server announces too large a size; on_body covers answers that announce
    // none.
    if (limits.max_bytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default, and without this on_progress would not run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The buffer started empty, so text in it is libcurl's specific reason; otherwise the general
    // text for the code serves.
    std::string why = detail[0] ? std::string(detail) : library_text(curl_easy_strerror(code));

    switch (code) {
        case CURLE_OK: break;
        case CURLE_WRITE_ERROR:
            // The stored error goes first, since libcurl's own text would only say that writing
            // failed.
            if (transfer.sink_error) return *transfer.sink_error;
            return fail(why);
        case CURLE_HTTP_RETURNED_ERROR:
            return fail("the server answered " + std::to_string(status));
        case CURLE_UNSUPPORTED_PROTOCOL:
            return fail("only https is allowed, redirects included (" + why + ")");
        case CURLE_ABORTED_BY_CALLBACK:
            switch (transfer.verdict) {
                case TransferPace::Verdict::late:
                    return fail("the server took too long (the transfer was not done after " +
                                std::to_string(limits.deadline_seconds) + " seconds)");
                case TransferPace::Verdict::stalled:
                    return fail("the server did not answer in time (nothing received for " +
                                std::to_string(limits.stall_seconds) + " seconds)");
                case TransferPace::Verdict::too_slow:
                    return fail("the server is too slow (fewer than " +
                                std::to_string(limits.low_speed_bytes_per_second) +
                                " bytes a second over " +
                                std::to_string(limits.low_speed_window_seconds) + " seconds)");
                case TransferPace::Verdict::going: break;
            }
            return fail(why);
        case CURLE_OPERATION_TIMEDOUT:
            return fail("the server did not answer in time (" + why + ")");
        case CURLE_PARTIAL_FILE: return fail("the answer was cut short (" + why + ")");
        case CURLE_FILESIZE_EXCEEDED:
            return fail("the answer is larger than " + std::to_string(limits.max_bytes) + " bytes");
        case CURLE_TOO_MANY_REDIRECTS: return fail("too many redirects (" + why + ")");
        default: return fail(why);
    }
    // CURLE_OK does not imply 2xx: a 304, for example, is below the range that CURLOPT_FAILONERROR
    // rejects.
    if (status < 200 || status > 299) return fail("the server answered " + std::to_string(status));
    return status;
}

}  // namespace platform::updater
