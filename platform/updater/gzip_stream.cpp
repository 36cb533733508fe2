#include "platform/updater/gzip_stream.hpp"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/files.hpp"
#include "platform/updater/block_ring.hpp"

namespace platform::updater {
namespace {

// Output blocks the size libarchive hands to the writer at once; input read a bit at a time so
// it stays in the cache while it is inflated.
constexpr std::size_t out_block = std::size_t{256} << 10;
constexpr std::size_t out_blocks = 8;
constexpr std::size_t in_block = std::size_t{128} << 10;

enum class Stop { none, read, not_gzip, damaged, checksum, cut_short, too_large };

}  // namespace

struct GzipStream::Inflater {
    int fd;
    std::uint64_t limit;
    std::vector<unsigned char> input = std::vector<unsigned char>(in_block);
    std::unique_ptr<inflate_state> state = std::make_unique<inflate_state>();
    // Written by the inflating thread before it finishes, read after the ring ran dry.
    Stop stop = Stop::none;
    int read_error = 0;
    std::uint64_t inflated = 0;
    bool ended = false;  // the consuming thread's own: next() came back empty
    // Last, so it goes first: its destructor joins the thread that uses everything above.
    BlockRing ring{out_blocks, out_block};

    // Runs on the inflating thread: nothing here allocates or throws.
    void run() noexcept {
        std::uint64_t offset = 0;
        bool end_of_file = false;
        bool member_done = false;
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_GZIP;
        state->avail_in = 0;

        auto refill = [&]() -> bool {
            for (;;) {
                ssize_t n = ::pread(fd, input.data(), input.size(), off_t(offset));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    read_error = errno;
                    stop = Stop::read;
                    return false;
                }
                offset += std::uint64_t(n);
                end_of_file = n == 0;
                state->next_in = input.data();
                state->avail_in = std::uint32_t(n);
                return true;
            }
        };

        for (;;) {
            auto block = ring.claim();
            if (block.empty()) return;
            state->next_out = block.data();
            state->avail_out = std::uint32_t(block.size());
            bool over = false;
            while (state->avail_out > 0) {
                if (state->avail_in == 0 && !end_of_file && !refill()) break;
                if (member_done) {
                    if (state->avail_in == 0) {
                        over = true;  // the last member ended with the file
                        break;
                    }
                    // Another member follows; bytes that cannot start one (the zeros some tools
                    // pad with) end the stream, as gzip(1) ignores them.
                    if (state->next_in[0] != 0x1f ||
                        (state->avail_in > 1 && state->next_in[1] != 0x8b)) {
                        over = true;
                        break;
                    }
                    isal_inflate_reset(state.get());
                    state->crc_flag = ISAL_GZIP;
                    member_done = false;
                }
                const std::uint32_t in_before = state->avail_in, out_before = state->avail_out;
                int r = isal_inflate(state.get());
                if (r != ISAL_DECOMP_OK) {
                    stop = r == ISAL_INVALID_WRAPPER || r == ISAL_UNSUPPORTED_METHOD
                               ? Stop::not_gzip
                           : r == ISAL_INCORRECT_CHECKSUM ? Stop::checksum
                                                          : Stop::damaged;
                    break;
                }
                if (state->block_state == ISAL_BLOCK_FINISH) {
                    member_done = true;
                } else if (end_of_file && in_before == 0 && state->avail_out == out_before) {
                    stop = offset == 0 ? Stop::not_gzip : Stop::cut_short;
                    break;
                }
            }
            const std::size_t length = block.size() - state->avail_out;
            inflated += length;
            if (inflated > limit) {
                stop = Stop::too_large;
                break;
            }
            if (length > 0) ring.publish(length);
            if (stop != Stop::none || over) break;
        }
        ring.finish();
    }
};

GzipStream::GzipStream(int fd, std::uint64_t limit) : inflater_(std::make_unique<Inflater>()) {
    inflater_->fd = fd;
    inflater_->limit = limit;
}

GzipStream::~GzipStream() = default;

Status GzipStream::start() {
    (void)::posix_fadvise(inflater_->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Inflater* inflater = inflater_.get();
    if (!inflater->ring.start([inflater](BlockRing&) { inflater->run(); }))
        return fail("cannot start inflating the package");
    return {};
}

std::span<const unsigned char> GzipStream::next() {
    auto piece = inflater_->ring.next();
    if (piece.empty()) inflater_->ended = true;
    return piece;
}

std::optional<Error> GzipStream::failure() const {
    // Until the ring ran dry the inflating thread may still be writing what is read here.
    if (!inflater_->ended) return std::nullopt;
    switch (inflater_->stop) {
        case Stop::none: return std::nullopt;
        case Stop::read:
            return Error{files::os_error("the package cannot be read", inflater_->read_error),
                         inflater_->read_error, ErrorKind::local};
        case Stop::not_gzip: return fail("the package cannot be read: it is not gzip-compressed");
        case Stop::damaged: return fail("the package is damaged: its compressed data is invalid");
        case Stop::checksum: return fail("the package is damaged: its checksum does not match");
        case Stop::cut_short: return fail("the package is damaged: it is cut short");
        case Stop::too_large:
            return fail("the package inflates to more than " + std::to_string(inflater_->limit) +
                        " bytes");
    }
    return std::nullopt;
}

}  // namespace platform::updater
