#include "src/engine/reader.hpp"

#include <cstring>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace varnex::engine {

OutputReader::Fill OutputReader::fill(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
    using Status = platform::processes::Output::Status;
    if (ended_) return Fill::end;
    for (;;) {
        std::optional<std::chrono::steady_clock::time_point> until;
        bool alarm_first = false;
        if (deadline) {
            // The silence alarm, when due before the deadline, is what the read waits for.
            alarm_first = silence_alarm_ && silence_at_ < *deadline;
            until = alarm_first ? silence_at_ : *deadline;
        }
        auto got = output_->read(buffer_, until);
        if (got.status == Status::timed_out) {
            if (!alarm_first) return Fill::timed_out;
            std::exchange(silence_alarm_, nullptr)();
            continue;
        }
        if (got.status == Status::data) {
            start_ = 0;
            stop_ = got.size;
            silence_at_ = std::chrono::steady_clock::now() + silence_after_;
            return Fill::data;
        }
        ended_ = true;
        return got.status == Status::end ? Fill::end : Fill::failed;
    }
}

OutputReader::Line OutputReader::next(
    std::size_t keep, std::optional<std::chrono::steady_clock::time_point> deadline) {
    Line line;
    platform::utf8::Check check;
    bool any = false;
    for (;;) {
        if (start_ == stop_) {
            Fill got = fill(deadline);
            if (got != Fill::data) {
                line.valid_utf8 = check.complete();
                if (got == Fill::timed_out)
                    line.status = Status::timed_out;
                else if (got == Fill::failed)
                    line.status = Status::failed;
                else
                    line.status = any ? Status::line : Status::end;
                return line;
            }
        }
        const char* begin = buffer_.data() + start_;
        std::size_t available = stop_ - start_;
        const void* newline = std::memchr(begin, '\n', available);
        std::size_t take = newline ? static_cast<const char*>(newline) - begin + 1 : available;
        std::string_view piece(begin, take);
        start_ += take;
        any = true;
        check.feed(piece);
        std::size_t room = keep - std::min(keep, line.bytes.size());
        if (piece.size() > room) line.overlong = true;
        line.bytes.append(piece.substr(0, std::min(room, piece.size())));
        if (newline) {
            line.valid_utf8 = check.complete();
            line.status = Status::line;
            return line;
        }
    }
}

void OutputReader::on_silence(std::chrono::milliseconds after, std::function<void()> alarm) {
    silence_after_ = after;
    silence_at_ = std::chrono::steady_clock::now() + after;
    silence_alarm_ = std::move(alarm);
}

void OutputReader::postpone_silence(std::chrono::steady_clock::duration by) { silence_at_ += by; }

void OutputReader::drain() {
    for (;;) {
        start_ = stop_;
        if (fill(std::nullopt) != Fill::data) return;
    }
}

void read_engine_output(std::unique_ptr<OutputReader> reader, std::shared_ptr<StdinHandle> input,
                        LineAnswerer answer) {
    for (;;) {
        auto line = reader->next(request_line_limit);
        if (line.status != OutputReader::Status::line) break;
        if (!line.valid_utf8) {
            // No more answers, but keep the pipe read to its end: an engine that wrote one
            // stray byte must not die of a broken pipe on its next write.
            reader->drain();
            break;
        }
        if (line.overlong) continue;  // never a request
        std::string_view text = line.bytes;
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        }
        if (auto reply = answer(text)) tell_engine(*input, *reply);
    }
    // The reader, its pipe end, the input share and the answerer are released on return.
}

}  // namespace varnex::engine
