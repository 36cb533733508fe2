#pragma once
// Fixed buffers passed in order from one producing thread to one consuming thread, so reading,
// hashing, inflating and writing can overlap. The ring owns one of the two threads, started with
// start(); which side it plays is up to the function it runs.
//
// The producer claims a free block, fills it and publishes it; at the end it finishes. The
// consumer takes blocks in order with next(); each block it was given stays untouched until its
// next call, which gives it back. Destroying the ring cancels it (a producer waiting for a free
// block gets none) and joins the thread. Anything the producer wants to tell the consumer (why it
// stopped) it writes before finish(); the consumer reads it after next() came back empty.
//
// Waking the other side costs a system call, so a waiting producer is woken only once half the
// ring is free again, and it keeps filling blocks while the consumer works on earlier ones.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace platform::updater {

class BlockRing {
public:
    BlockRing(std::size_t count, std::size_t block_size);
    ~BlockRing();
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;

    // Runs `side` on a thread of its own; false when no thread could be started. `side` must not
    // throw; as the producer it ends with finish() unless claim() came back empty.
    bool start(std::function<void(BlockRing&)> side);
    // Waits for that thread to end, without cancelling: for a consumer thread after finish().
    void join();

    // Producer: a whole free block, waiting for one; empty once the consumer has cancelled.
    // Claiming again before publishing gives the same block.
    std::span<unsigned char> claim();
    void publish(std::size_t length);
    void finish();

    // Consumer: the next published block, waiting for it; empty once the producer finished
    // (or the ring was cancelled) and every block was taken.
    std::span<const unsigned char> next();
    void cancel();

private:
    std::size_t count_, size_;
    std::vector<unsigned char> storage_;
    std::vector<std::size_t> lengths_;
    std::mutex mutex_;
    std::condition_variable space_, data_;
    std::size_t published_ = 0, taken_ = 0, returned_ = 0;
    bool finished_ = false, cancelled_ = false, producer_waits_ = false, consumer_waits_ = false;
    std::thread thread_;
};

}  // namespace platform::updater
