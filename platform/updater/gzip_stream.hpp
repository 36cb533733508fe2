#pragma once
// A package's gzip layer, inflated on a thread of its own so that inflating (the slow part of
// unpacking) overlaps with parsing the tar stream and writing the files. ISA-L's inflater does
// the work: the same deflate format as zlib's, at about twice the speed on x86-64. Every member
// of a multi-member stream is inflated, and each member's CRC-32 and length are checked; bytes
// after the last member that cannot start another are ignored, as gzip(1) ignores them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/result.hpp"

namespace platform::updater {

class GzipStream {
public:
    // Reads `fd` from offset 0. More than `limit` inflated bytes end the stream with an error.
    GzipStream(int fd, std::uint64_t limit);
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    Status start();

    // The next piece of the inflated stream, valid until the next call; empty at the end, and
    // then failure() says whether the stream was whole (before the end it says nothing).
    std::span<const unsigned char> next();
    std::optional<Error> failure() const;

private:
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace platform::updater
