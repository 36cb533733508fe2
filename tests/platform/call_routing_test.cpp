// The order in which a page call is refused, shared by every backend: what is not a call, then
// unknown names, then the access check, and only then anything about the arguments: the page's
// own refusal of arguments it could not write, an oversized call, the parse, the rules. Calls
// come in as the transport hands them over, from the wire text.
#include "platform/page_calls/call_routing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/page_wire/page_wire.hpp"

namespace {

using platform::Json;

const char* const page = "http://127.0.0.1:4000";

struct Answer : platform::CallReply {
    std::optional<Json> value;
    std::optional<std::string> error;
    void resolve(Json result) override { value = std::move(result); }
    void reject(std::string text) override { error = std::move(text); }
};

// Grants update_state, close_texts and the title bar's commands to the page; clipboard.write_text
// is known and never granted. Runs everything at once, on this thread.
class Host : public platform::page_calls::CallHost {
public:
    Host()
        : registry_({{platform::acl::allowing_permission("update_state"), {"update_state"}, {}},
                     {platform::acl::allowing_permission("close_texts"), {"close_texts"}, {}}}) {
        auto added = registry_.add(
            {"page",
             {"main"},
             {page},
             {platform::acl::allowing_permission("update_state"),
              platform::acl::allowing_permission("close_texts"), "window:allow-toggle-maximize"}});
        EXPECT_TRUE(added.ok());
    }
    const platform::acl::Registry& registry() override { return registry_; }
    bool dispatch(platform::Call call) override {
        dispatched.push_back(call.command());
        dispatched_args.push_back(call.args());
        call.resolve(nullptr);
        return true;
    }
    void run_platform_command(const std::string&, const std::string& command, const Json&,
                              std::shared_ptr<platform::CallReply> reply) override {
        dispatched.push_back(command);
        reply->resolve(nullptr);
    }
    std::vector<Json> dispatched_args;
    void aside(std::function<void()> work, std::function<void()> done) override {
        work();
        if (done) done();
    }

    std::vector<std::string> dispatched;

private:
    platform::acl::Registry registry_;
};

// What the transport does with one text from the relay.
std::shared_ptr<Answer> route(Host& host, const std::string& text, bool from_page = true) {
    auto answer = std::make_shared<Answer>();
    auto call = platform::page_wire::read_call(text);
    platform::page_calls::IncomingCall incoming;
    incoming.reply = answer;
    incoming.caller = {"main", from_page ? page : "http://127.0.0.1:5000", true};
    if (!call.problem.empty()) {
        incoming.malformed = call.problem;
    } else {
        incoming.command = call.command;
        incoming.unsendable = call.unsendable;
        if (!call.unsendable) {
            incoming.args_at = text.size() - call.rest.size();
            incoming.text = platform::page_calls::HeldText::copy_of(text);
        }
    }
    platform::page_calls::route_call(host, std::move(incoming));
    return answer;
}

std::string with_args(const std::string& command, const std::string& args) {
    return R"({"id":1,"command":")" + command + R"(","args":)" + args + "}";
}
std::string unsendable(const std::string& command) {
    return R"({"id":1,"command":")" + command +
           R"(","unsendable":"the arguments cannot be sent: cyclic"})";
}
std::string oversized(const std::string& command) {
    return with_args(
        command, R"({"text":")" + std::string(platform::page_wire::max_call_bytes, 't') + R"("})");
}

TEST(CallRouting, TheGrantComesBeforeAnythingAboutTheArguments) {
    struct Case {
        const char* name;
        std::string text;
        bool from_page;
        std::string refusal;
    };
    const std::string write_refused = "not allowed: clipboard.write_text";
    const Case cases[] = {
        {"unsendable, never granted", unsendable("clipboard.write_text"), true, write_refused},
        {"oversized, never granted", oversized("clipboard.write_text"), true, write_refused},
        {"too deep, never granted", with_args("clipboard.write_text", std::string(200, '[')), true,
         write_refused},
        {"not JSON, never granted", with_args("clipboard.write_text", "{,"), true, write_refused},
        {"wrong rules, never granted", with_args("clipboard.write_text", "42"), true,
         write_refused},
        {"unsendable, another origin", unsendable("update_state"), false,
         "not allowed: update_state"},
        {"oversized, another origin", oversized("close_texts"), false, "not allowed: close_texts"},
        {"unsendable, unknown", unsendable("no_such_command"), true,
         "unknown command: no_such_command"},
        {"unsendable, granted", unsendable("close_texts"), true,
         "invalid arguments: the arguments cannot be sent: cyclic"},
        {"oversized, granted", oversized("close_texts"), true,
         "invalid arguments: the call is larger than 16777216 bytes"},
        {"a platform command's rules", with_args("window.toggle_maximize", R"("x")"), true,
         "invalid arguments: command window.toggle_maximize: takes an object"},
    };
    for (const auto& c : cases) {
        Host host;
        auto answer = route(host, c.text, c.from_page);
        EXPECT_EQ(answer->error, std::optional<std::string>(c.refusal)) << c.name;
        EXPECT_TRUE(host.dispatched.empty()) << c.name;
    }
}

TEST(CallRouting, AdmittedCallsReachTheirCommands) {
    Host host;
    EXPECT_TRUE(route(host, with_args("update_state", "[[1]]"))->value.has_value());
    EXPECT_TRUE(route(host, with_args("window.toggle_maximize", "{}"))->value.has_value());
    EXPECT_EQ(host.dispatched,
              (std::vector<std::string>{"update_state", "window.toggle_maximize"}));
}

// A large call leaves the parse with only what its command reads, so the main thread, where the
// command runs, never frees the rest; its refusals are the same as a small call's.
TEST(CallRouting, LargeCallsKeepOnlyWhatTheirCommandReads) {
    const std::string padding(2 * platform::page_wire::large_call_bytes, 'p');
    const std::string texts = R"("message":"m","close":"c","wait":"w")";
    struct Case {
        std::string command, args;
        std::optional<Json> dispatched;  // none: refused with `refusal`
        std::string refusal;
    };
    const Case cases[] = {
        {"close_texts", "{" + texts + R"(,"padding":[")" + padding + R"("]})",
         Json{{"message", "m"}, {"close", "c"}, {"wait", "w"}}, ""},
        {"update_state", R"([")" + padding + R"("])", Json(nullptr), ""},
        {"close_texts", R"({"message":"m","close":"c","padding":")" + padding + R"("})",
         std::nullopt, "invalid arguments: command close_texts: missing required key wait"},
    };
    for (const auto& c : cases) {
        Host host;
        auto answer = route(host, with_args(c.command, c.args));
        if (c.dispatched) {
            ASSERT_EQ(host.dispatched_args.size(), 1u) << c.command;
            EXPECT_EQ(host.dispatched_args[0], *c.dispatched) << c.command;
            EXPECT_TRUE(answer->value.has_value());
        } else {
            EXPECT_TRUE(host.dispatched.empty()) << c.command;
            EXPECT_EQ(answer->error, c.refusal);
        }
    }
}

}  // namespace
