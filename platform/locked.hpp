#pragma once
// A managed record and the lock held on it: the record is reachable only while its mutex is held,
// and the lock goes with the value. Empty when the record is not registered.

#include <mutex>

namespace platform {

template <class T>
struct Locked {
    std::unique_lock<std::mutex> lock;
    T* record = nullptr;

    explicit operator bool() const { return record != nullptr; }
    T* operator->() const { return record; }
    T& operator*() const { return *record; }
};

// Locks `mutex`, which guards `record`.
template <class T>
Locked<T> lock_record(std::mutex& mutex, T& record) {
    return {std::unique_lock(mutex), &record};
}

}  // namespace platform
