// The window "main": its grants, its address and its settings, over the fake platform.
#include <gtest/gtest.h>

#include "src/main/main_window.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using varnex::main_window::address;
using varnex::main_window::capabilities;

// Checks the grants and the address as plain values, then runs the whole opening step over a fake
// backend that notes the order of what it is asked. capabilities() takes the engine's origin and
// its result is also fed to the real access registry, so a grant is tested by what it opens and
// not just by its names. address() takes a parsed page URL, which this helper supplies; its text
// must be valid, as the result is dereferenced even after a failed expectation. The open() tests
// read the recorded steps, the window configuration and the error.
platform::url::Url parsed(const char* text) {
    auto url = platform::url::parse(text);
    EXPECT_TRUE(url) << text;
    return *url;
}

TEST(MainWindow, GrantsSixCapabilitiesInOrderToTheMainWindowAndOrigin) {
    auto granted = capabilities("http://127.0.0.1:8123");
    struct Expected {
        const char* identifier;
        std::vector<std::string> permissions;
    };
    const std::vector<Expected> expected = {
        {"title-bar", {"window:allow-start-dragging", "window:allow-toggle-maximize"}},
        {"file-dialogs", {"dialog:allow-save", "dialog:allow-open"}},
        {"clipboard", {"clipboard:allow-read-text"}},
        {"close-answer", {"allow-close-answer", "allow-close-texts"}},
        {"updates",
         {"allow-update-state", "allow-update-check", "allow-update-download",
          "allow-update-restart"}},
        {"app-info", {"allow-app-info"}},
    };
    // Fatal, because the loop below indexes granted by the positions of expected. Comparing
    // position by position also makes the order of the grants part of the test.
    ASSERT_EQ(granted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(granted[i].identifier, expected[i].identifier);
        EXPECT_EQ(granted[i].permissions, expected[i].permissions) << expected[i].identifier;
        EXPECT_EQ(granted[i].windows, std::vector<std::string>{"main"});
        EXPECT_EQ(granted[i].remote_scopes, std::vector<std::string>{"http://127.0.0.1:8123"});
    }
}

// Through the real access check with the record's permissions: every name exists, and the grants
// open exactly the eleven commands to the engine's origin in the window "main".
TEST(MainWindow, GrantsOpenExactlyTheGrantedCommandsToTheEnginesOrigin) {
    auto record = app_record::build();
    ASSERT_TRUE(record);
    // Built from the permissions of the application's own record, so a capability is resolved
    // against the names the program really declares, not a list made for the test.
    platform::acl::Registry registry(record->permissions);
    for (auto& capability : capabilities("http://127.0.0.1:8123"))
        ASSERT_TRUE(registry.add(capability)) << capability.identifier;

    platform::acl::Caller page{"main", "http://127.0.0.1:8123", true};
    for (const char* command :
         {"window.start_dragging", "window.toggle_maximize", "dialog.save", "dialog.open",
          "clipboard.read_text", "close_answer", "close_texts", "update_state", "update_check",
          "update_download", "update_restart", "app.info"})
        EXPECT_TRUE(registry.allows(page, command)) << command;
    // The clipboard grant covers reading alone; this guards against a permission that opens more
    // than its name in the list above.
    EXPECT_FALSE(registry.allows(page, "clipboard.write_text"));

    // Each differs from the page above in one respect (port, host name, window label), so each
    // refusal shows that this part of the caller is compared. localhost is refused although it
    // usually reaches the same machine as 127.0.0.1.
    const platform::acl::Caller strangers[] = {
        {"main", "http://127.0.0.1:9999", true},  // another port is another origin
        {"main", "http://localhost:8123", true},
        {"other", "http://127.0.0.1:8123", true},
    };
    for (const auto& caller : strangers)
        for (const char* command : {"close_answer", "app.info"})
            EXPECT_FALSE(registry.allows(caller, command))
                << command << ": " << caller.window << " " << caller.origin;
}

TEST(MainWindow, AddressGainsTheWindowPairAndKeepsTheFragmentLast) {
    // The pair joins with "&" when a query exists and with "?" when none does: "/app?x=1" gains
    // "&window=mac", "/" gains "?window=mac". It has to go before "#top", since text after the "#"
    // belongs to the fragment, which is not sent to the server.
    const struct {
        const char* page;
        const char* window;
    } cases[] = {
        {"http://127.0.0.1:8123/", "http://127.0.0.1:8123/?window=mac"},
        {"http://127.0.0.1:8123/app?x=1", "http://127.0.0.1:8123/app?x=1&window=mac"},
        {"http://127.0.0.1:8123/app?x=1#top", "http://127.0.0.1:8123/app?x=1&window=mac#top"},
        {"http://127.0.0.1:8123/#top", "http://127.0.0.1:8123/?window=mac#top"},
    };
    for (const auto& c : cases) EXPECT_EQ(address(parsed(c.page)).href(), c.window) << c.page;
}

// Records what the setup step asks of the platform, in order.
class RecordingBackend : public fake::FakeBackend {
public:
    using FakeBackend::FakeBackend;
    platform::Status add_capability(platform::acl::Capability capability) override {
        // Noted before the refusal is decided, so a refused capability appears in steps as well.
        steps.push_back("capability " + capability.identifier);
        // Returns without calling the base class, so the fake never stores a refused capability.
        if (capability.identifier == refuse) return platform::fail("refused " + refuse);
        return FakeBackend::add_capability(std::move(capability));
    }
    platform::Result<std::shared_ptr<platform::WindowBackend>> create_window(
        const platform::WindowConfig& config) override {
        steps.push_back("window " + config.label);
        return FakeBackend::create_window(config);
    }
    // Grants and windows share one list, which is what lets a test compare their order with each
    // other.
    std::vector<std::string> steps;
    // The identifier of the capability to turn down; set it before open() is called.
    std::string refuse;
};

// Returns the derived type, so that a test can read steps and set refuse while the App uses the
// same object through its own pointer.
std::shared_ptr<RecordingBackend> recording_backend() {
    auto record = app_record::build();
    EXPECT_TRUE(record);
    return std::make_shared<RecordingBackend>(std::move(record.value()));
}

TEST(MainWindow, OpensTheWindowHiddenAtItsSizeAfterTheGrantsThenShowsIt) {
    auto backend = recording_backend();
    platform::App app(backend);
    ASSERT_TRUE(varnex::main_window::open(app, parsed("http://127.0.0.1:8123/app?x=1#top")));

    // The whole sequence is compared: the six grants come first, so the page's access is settled
    // before a window exists to load it.
    EXPECT_EQ(backend->steps, (std::vector<std::string>{
                                  "capability title-bar", "capability file-dialogs",
                                  "capability clipboard", "capability close-answer",
                                  "capability updates", "capability app-info", "window main"}));
    auto created = backend->created_windows();
    ASSERT_EQ(created.size(), 1u);
    const auto& config = created[0];
    EXPECT_EQ(config.label, "main");
    EXPECT_EQ(config.url, "http://127.0.0.1:8123/app?x=1&window=mac#top");
    EXPECT_EQ(config.title, "Varnex");
    EXPECT_EQ(config.width, 1400);
    EXPECT_EQ(config.height, 850);
    EXPECT_EQ(config.min_width, 480);
    EXPECT_EQ(config.min_height, 400);
    // Created hidden and, as the count of shows below confirms, shown once afterwards by open()
    // itself.
    EXPECT_FALSE(config.visible);

    auto window = app.window("main");
    ASSERT_TRUE(window);
    // The cast is unchecked; it holds because the recording backend leaves the making of the
    // window to FakeBackend.
    EXPECT_EQ(std::static_pointer_cast<fake::FakeWindow>(window->backend())->shows(), 1);
    for (const auto& capability : backend->capabilities())
        EXPECT_EQ(capability.remote_scopes, std::vector<std::string>{"http://127.0.0.1:8123"});
}

TEST(MainWindow, ARefusedGrantFailsTheStepAndBuildsNoWindow) {
    auto backend = recording_backend();
    // The clipboard grant is third in order, so two grants have been accepted by the time this one
    // fails; open() must still stop before the window.
    backend->refuse = "clipboard";
    auto opened =
        varnex::main_window::open(platform::App(backend), parsed("http://127.0.0.1:8123/"));
    ASSERT_FALSE(opened);
    // The backend's message reaches the caller of open() unchanged.
    EXPECT_EQ(opened.error().message, "refused clipboard");
    EXPECT_TRUE(backend->created_windows().empty());
}

}  // namespace
