#pragma once
// What the targets share: a finding is an abort with a message (the fuzzer keeps the input), and
// inputs that a parser reads from a file or a descriptor are handed over through one.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

// An invariant broke: say which, and stop so that the input is kept as a crash.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) finding(what);
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process's own, removed at exit; inputs become files in it.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnex-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) finding("no scratch folder");
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

    // `bytes` as the file `name` in the folder, replacing what was there.
    std::filesystem::path file(const std::string& name, std::string_view bytes) const {
        auto path = folder_ / name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) finding("cannot write a scratch file");
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            finding("cannot write a scratch file");
        std::fclose(out);
        return path;
    }

private:
    std::filesystem::path folder_;
};

// An anonymous file holding `bytes`, read from offset 0 by whoever gets the descriptor.
inline int memory_file(std::string_view bytes) {
    int fd = ::memfd_create("varnex-fuzz", MFD_CLOEXEC);
    if (fd < 0) finding("memfd_create failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) finding("cannot fill the memory file");
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

}  // namespace fuzz
