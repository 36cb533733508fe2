#pragma once
// The managed records: one record of each type per application, reachable from any thread
// through App::state(). The records keep their own mutexes; this registry only guards its list.

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform {

class Records {
public:
    template <class T>
    void manage(std::shared_ptr<T> record) {
        std::lock_guard lock(mutex_);
        for (auto& [type, value] : items_)
            if (type == std::type_index(typeid(T))) return;  // the first registration stays
        items_.emplace_back(std::type_index(typeid(T)), std::move(record));
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        for (auto& [type, value] : items_)
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(value);
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> items_;
};

}  // namespace platform
