#pragma once
// Errors cross module boundaries as values. Result<T> holds either a T or an Error; Status is
// Result<void>. A module whose failures carry more than a message names its own error type as the
// second argument. Nothing here throws: reading the wrong side is a programming error caught by
// assert.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// What a caller may tell apart without reading the text. Most errors are `other`; a module names a
// kind where some caller decides by it.
enum class ErrorKind {
    other,
    // This machine could not keep what it was given (a folder, a disk, memory): the input was
    // fine. The updater's storage faults; the update service's "download not kept: ".
    local,
    // A package whose bundle is another version than its release says: the release is at fault,
    // and fetching it again brings the same bundle. The updater's install.
    other_version,
};

struct Error {
    std::string message;
    int code = 0;  // the errno value where the operating system gave one, else 0
    ErrorKind kind = ErrorKind::other;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const E& error() const {
        assert(!ok());
        return *error_;
    }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace platform
