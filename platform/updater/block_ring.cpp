#include "platform/updater/block_ring.hpp"

#include <system_error>

namespace platform::updater {

BlockRing::BlockRing(std::size_t count, std::size_t block_size)
    : count_(count), size_(block_size), storage_(count * block_size), lengths_(count) {}

BlockRing::~BlockRing() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

bool BlockRing::start(std::function<void(BlockRing&)> side) {
    try {
        thread_ = std::thread([this, side = std::move(side)] { side(*this); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void BlockRing::join() {
    if (thread_.joinable()) thread_.join();
}

std::span<unsigned char> BlockRing::claim() {
    std::unique_lock lock(mutex_);
    while (!cancelled_ && published_ - returned_ == count_) {
        producer_waits_ = true;
        space_.wait(lock);
    }
    if (cancelled_) return {};
    return {storage_.data() + (published_ % count_) * size_, size_};
}

void BlockRing::publish(std::size_t length) {
    std::lock_guard lock(mutex_);
    lengths_[published_ % count_] = length;
    ++published_;
    if (consumer_waits_) {
        consumer_waits_ = false;
        data_.notify_one();
    }
}

void BlockRing::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    data_.notify_one();
}

std::span<const unsigned char> BlockRing::next() {
    std::unique_lock lock(mutex_);
    if (taken_ > returned_) {
        ++returned_;
        if (producer_waits_ && published_ - returned_ <= count_ / 2) {
            producer_waits_ = false;
            space_.notify_one();
        }
    }
    while (taken_ == published_ && !finished_ && !cancelled_) {
        consumer_waits_ = true;
        data_.wait(lock);
    }
    if (taken_ == published_ || cancelled_) return {};
    const std::size_t slot = taken_++ % count_;
    return {storage_.data() + slot * size_, lengths_[slot]};
}

void BlockRing::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    space_.notify_one();
    data_.notify_one();
}

}  // namespace platform::updater
