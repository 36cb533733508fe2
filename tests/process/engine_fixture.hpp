#pragma once
// What the engine-host tests share: a scratch folder for engine scripts and what they report,
// a line answerer that counts, and waits that end on an event (or fail after a generous bound).

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/engine/start.hpp"

namespace enginetest {

namespace fs = std::filesystem;

// Polls `done` until it holds or `within` passes; true when it held.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds within = std::chrono::seconds(20));

std::string slurp(const fs::path& path);

// Lines the answerer saw, and the replies it gave: "key?" gets {"key":"N"}, N counting from 1.
// Each answerer copy holds a token; once the reader thread has ended and released its copy,
// reader_ended() is true (the test must have handed its answerer over with std::move).
class Heard {
public:
    varnex::engine::LineAnswerer answerer();
    std::vector<std::string> lines() const;
    int replies() const;
    bool wait_lines(std::size_t count) const;
    bool reader_ended() const { return token_.expired(); }
    // Called with each line before it is answered, on the answering thread.
    void on_line(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }

private:
    struct Record {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
        int replies = 0;
    };
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::weak_ptr<int> token_;
    std::function<void(const std::string&)> hook_;
};

class Scratch {
public:
    Scratch();
    ~Scratch();
    const fs::path& dir() const { return dir_; }
    // An executable /bin/sh script; $SCRATCH in it is this folder.
    varnex::engine::PreparedCommand engine(const std::string& name, const std::string& body) const;
    fs::path file(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

// Whether the process exists and has not ended (a zombie has ended).
bool alive(pid_t pid);
// The pid written into `pid_file`, or 0 when there is none yet.
pid_t pid_in(const fs::path& pid_file);

// Peak resident memory of this process, in KiB.
long peak_rss_kib();

}  // namespace enginetest
