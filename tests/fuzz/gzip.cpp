// A package's gzip layer: inflated to its end or to its first fault, under a size cap.
#include <unistd.h>

#include "platform/updater/gzip_stream.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = fuzz::memory_file(fuzz::text_of(data, size));
    {
        platform::updater::GzipStream stream(fd, std::uint64_t{16} << 20);
        if (stream.start()) {
            while (!stream.next().empty()) {}
            (void)stream.failure();
        }
    }
    ::close(fd);
    return 0;
}
