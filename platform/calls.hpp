#pragma once
// Page commands: one call from the page, already admitted by the access check, and the core's
// handler that answers it.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/acl/acl.hpp"
#include "platform/result.hpp"

namespace platform {

using Json = nlohmann::json;

// One call from the page, already admitted by the access check. Answered at most once, from any
// thread; later answers are ignored.
class CallReply {
public:
    virtual ~CallReply() = default;
    virtual void resolve(Json result) = 0;
    virtual void reject(std::string error) = 0;
};

class Call {
public:
    Call(std::string command, Json args, std::shared_ptr<CallReply> reply)
        : command_(std::move(command)), args_(std::move(args)), reply_(std::move(reply)) {}
    const std::string& command() const { return command_; }
    const Json& args() const { return args_; }
    void resolve(Json result) const { reply_->resolve(std::move(result)); }
    void reject(std::string error) const { reply_->reject(std::move(error)); }

private:
    std::string command_;
    Json args_;
    std::shared_ptr<CallReply> reply_;
};

// The grants the access check admits calls by.
class PageAccess {
public:
    virtual ~PageAccess() = default;
    // Main thread, before a window of the capability opens.
    virtual Status add_capability(acl::Capability capability) = 0;
};

class App;
using CommandHandler = std::function<bool(App, Call)>;  // false: not one of ours

}  // namespace platform
