// The command catalogue: names, argument keys and types, and where the handlers run.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "app-record/shell_commands.hpp"
#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/main/page_commands.hpp"
#include "src/page/catalogue.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using platform::Json;

// Captures the one answer of a call and the thread it came from.
// NOLINTNEXTLINE(bugprone-exception-escape): it sees the throws inside nlohmann::json's destructor
class Answer : public platform::CallReply {
public:
    void resolve(Json result) override { set(true, std::move(result), {}); }
    void reject(std::string error) override { set(false, nullptr, std::move(error)); }

    bool wait() {
        std::unique_lock lock(mutex_);
        return done_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; });
    }
    bool resolved() const { return resolved_; }
    const Json& result() const { return result_; }
    const std::string& error() const { return error_; }
    std::thread::id thread() const { return thread_; }

private:
    void set(bool resolved, Json result, std::string error) {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        resolved_ = resolved;
        result_ = std::move(result);
        error_ = std::move(error);
        thread_ = std::this_thread::get_id();
        done_cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false, resolved_ = false;
    Json result_;
    std::string error_;
    std::thread::id thread_;
};

struct Bridge : ::testing::Test {
    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeWindow> window = fake.backend->add_window("main");
    platform::CommandHandler dispatch =
        varnex::catalogue::dispatcher(varnex::page_command_bodies());

    void SetUp() override {
        fake.app.manage(std::make_shared<varnex::CloseState>());
        fake.app.manage(std::make_shared<varnex::CloseWords>());
        fake.app.manage(std::make_shared<varnex::updates::UpdateState>());
    }

    std::shared_ptr<Answer> call(const std::string& command, Json args) {
        auto answer = std::make_shared<Answer>();
        bool handled = dispatch(fake.app, platform::Call(command, std::move(args), answer));
        EXPECT_TRUE(handled) << command;
        EXPECT_TRUE(answer->wait()) << command;
        return answer;
    }
};

TEST_F(Bridge, OtherNamesAreNotOurs) {
    for (const char* name :
         {"close-answer", "Close_Answer", "update_states", "", "window.start_dragging"}) {
        auto answer = std::make_shared<Answer>();
        EXPECT_FALSE(dispatch(fake.app, platform::Call(name, Json::object(), answer))) << name;
    }
}

// The shared table names the commands the record permits and the main window grants; each one
// must reach a handler here (with no arguments, the ones that need some refuse them).
TEST_F(Bridge, EveryShellCommandIsOurs) {
    for (const auto& command : app_record::shell_commands)
        call(std::string(command.name), Json::object());
}

// Worded by the platform's one table of argument rules, as the platform's own commands are.
TEST_F(Bridge, RefusesMissingKeysAndWrongTypes) {
    struct Case {
        const char* command;
        Json args;
        const char* refusal;
    };
    // clang-format off
    const Case cases[] = {
        {"close_answer", Json::object(),
         "invalid arguments: command close_answer: missing required key close"},
        {"close_answer", {{"close", "true"}},
         "invalid arguments: command close_answer: key close must be a boolean"},
        {"close_answer", {{"Close", true}},
         "invalid arguments: command close_answer: missing required key close"},
        {"close_answer", Json::array({true}),
         "invalid arguments: command close_answer: takes an object"},
        {"close_texts", {{"message", "m"}, {"close", "c"}},
         "invalid arguments: command close_texts: missing required key wait"},
        {"close_texts", {{"message", "m"}, {"close", "c"}, {"wait", 1}},
         "invalid arguments: command close_texts: key wait must be a string"},
        {"update_check", {{"by_hand", true}},
         "invalid arguments: command update_check: missing required key byHand"},
        {"update_check", {{"byHand", 1}},
         "invalid arguments: command update_check: key byHand must be a boolean"},
        {"update_check", nullptr, "invalid arguments: command update_check: takes an object"},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer->resolved()) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer->error(), c.refusal);
    }
    // The refused calls changed nothing.
    EXPECT_FALSE(fake.app.state<varnex::CloseWords>()->texts.has_value());
    EXPECT_TRUE(window->scripts().empty());
}

// They read nothing, so nothing they are given can be wrong.
TEST_F(Bridge, CommandsWithoutArgumentsTakeAnything) {
    for (const Json& args : {Json(nullptr), Json(7), Json::array({Json::array()})}) {
        auto answer = call("update_state", args);
        EXPECT_TRUE(answer->resolved()) << args.dump() << ": " << answer->error();
    }
}

// The bodies that cannot block answer on the main thread before the dispatcher returns; those
// that wait on the network or the disk answer from a worker.
TEST_F(Bridge, OnlyBlockingCommandsRunOnWorkers) {
    const std::thread::id main = std::this_thread::get_id();
    fake.backend->set_main_thread(main);
    struct Case {
        const char* command;
        Json args;
        bool on_worker;
    };
    const Case cases[] = {
        {"close_answer", {{"close", false}}, false},
        {"close_texts", {{"message", "m"}, {"close", "c"}, {"wait", "w"}}, false},
        {"update_state", Json::object(), false},
        {"update_restart", Json::object(), false},
        {"app.info", Json::object(), false},
        {"update_check", {{"byHand", false}}, true},
        {"update_download", Json::object(), true},
    };
    for (const auto& c : cases) {
        auto answer = std::make_shared<Answer>();
        ASSERT_TRUE(dispatch(fake.app, platform::Call(c.command, c.args, answer)));
        if (!c.on_worker) {
            // Answered already, here: no post, no hop.
            EXPECT_TRUE(answer->resolved()) << c.command;
            EXPECT_EQ(answer->thread(), main) << c.command;
            continue;
        }
        ASSERT_TRUE(answer->wait()) << c.command;
        EXPECT_NE(answer->thread(), main) << c.command;
    }
}

// From another thread, a main-thread body waits for the main thread.
TEST_F(Bridge, MainThreadBodiesCalledElsewhereArePosted) {
    fake.backend->set_main_thread(std::this_thread::get_id());
    auto answer = std::make_shared<Answer>();
    std::thread([&] {
        EXPECT_TRUE(dispatch(fake.app, platform::Call("update_state", Json::object(), answer)));
    }).join();
    EXPECT_FALSE(answer->resolved());
    EXPECT_EQ(fake.backend->pump(), 1u);
    ASSERT_TRUE(answer->resolved());
    EXPECT_EQ(answer->result().dump(), R"({"status":"off"})");
    EXPECT_EQ(answer->thread(), std::this_thread::get_id());
}

TEST_F(Bridge, CloseTextsAreStoredWhole) {
    auto answer =
        call("close_texts",
             {{"message", "Unsaved work"}, {"close", ""}, {"wait", "Wait"}, {"extra", 1}});
    ASSERT_TRUE(answer->resolved());
    EXPECT_TRUE(answer->result().is_null());
    auto words = fake.app.state<varnex::CloseWords>();
    std::lock_guard lock(words->mutex);
    ASSERT_TRUE(words->texts.has_value());
    EXPECT_EQ(words->texts->message, "Unsaved work");
    EXPECT_EQ(words->texts->close, "");
    EXPECT_EQ(words->texts->wait, "Wait");
}

TEST_F(Bridge, CloseAnswerAnswersThePendingRequest) {
    varnex::request_close(fake.app);
    ASSERT_TRUE(window->complete_next("false"));  // the page took charge
    auto answer = call("close_answer", {{"close", true}});
    EXPECT_TRUE(answer->resolved());
    EXPECT_EQ(window->destroys(), 1);
}

TEST_F(Bridge, RestartSetsTheFlagAndAsksThePage) {
    auto answer = call("update_restart", Json::object());
    EXPECT_TRUE(answer->resolved());
    EXPECT_TRUE(answer->result().is_null());
    EXPECT_TRUE(varnex::updates::updates(fake.app)->restart);
    ASSERT_TRUE(fake::eventually([&] { return window->waiting_results() == 1; }));
    // The page keeps the window open: the restart is withdrawn.
    window->complete_next("false");
    call("close_answer", {{"close", false}});
    EXPECT_FALSE(varnex::updates::updates(fake.app)->restart);
    EXPECT_EQ(window->destroys(), 0);
}

TEST_F(Bridge, DownloadWithNothingAvailableAnswersNull) {
    auto answer = call("update_download", Json::object());
    EXPECT_TRUE(answer->resolved());
    EXPECT_TRUE(answer->result().is_null());
}

// The page learns the running app from the record, whatever the app is, and whatever it sends.
TEST(AppInfo, AnswersTheRecordsNameIdAndVersion) {
    auto record = app_record::build().value();
    record.product_name = "Notes";
    record.bundle_id = "org.example.notes";
    record.version = "2.3.4";
    auto backend = std::make_shared<fake::FakeBackend>(std::move(record));
    platform::App app(backend);
    auto dispatch = varnex::catalogue::dispatcher(varnex::page_command_bodies());
    for (const Json& args : {Json::object(), Json(nullptr), Json::array({1})}) {
        auto answer = std::make_shared<Answer>();
        ASSERT_TRUE(dispatch(app, platform::Call("app.info", args, answer)));
        ASSERT_TRUE(answer->wait());
        ASSERT_TRUE(answer->resolved()) << answer->error();
        EXPECT_EQ(answer->result().dump(),
                  R"({"id":"org.example.notes","name":"Notes","version":"2.3.4"})");
    }
}

}  // namespace
