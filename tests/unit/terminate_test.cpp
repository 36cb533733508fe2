// The quit hook and the package test over the fake platform. The system's quit request is played
// by FakeBackend::ask_terminate, which calls the handler that install registered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/terminate/package.hpp"
#include "src/terminate/quit_hook.hpp"
#include "src/updates/updates.hpp"
#include "tests/unit/fake_platform.hpp"

namespace {

using namespace std::chrono_literals;
using platform::TerminateReply;

struct Shell {
    Shell() {
        close->wait = 10min;
        app.manage(close);
        app.manage(std::make_shared<varnex::CloseWords>());
        app.manage(std::make_shared<varnex::updates::UpdateState>());
        main = backend->add_window("main");
        varnex::terminate::install(app);
    }
    std::optional<TerminateReply> quit() { return backend->ask_terminate(); }
    std::vector<bool> replies() const { return backend->terminate_replies(); }
    bool quitting() const { return varnex::closing(app)->quitting; }

    fake::FakeApp fake = fake::make_app();
    std::shared_ptr<fake::FakeBackend> backend = fake.backend;
    platform::App app = fake.app;
    std::shared_ptr<varnex::CloseState> close = std::make_shared<varnex::CloseState>();
    std::shared_ptr<fake::FakeWindow> main;
};

TEST(terminate_hook, WithoutAWindowQuitsNow) {
    Shell shell;
    shell.backend->remove_window("main");
    EXPECT_EQ(shell.quit(), TerminateReply::Now);
    EXPECT_EQ(varnex::closing(shell.app)->serial, 0u);
}

TEST(terminate_hook, PageCancelsThenAnswersTheQuit) {
    for (bool allow : {true, false}) {
        Shell shell;
        EXPECT_EQ(shell.quit(), TerminateReply::Later);
        EXPECT_EQ(shell.main->scripts().size(), 1u);
        EXPECT_TRUE(shell.quitting());
        shell.main->complete_next("false");
        EXPECT_TRUE(shell.replies().empty());
        varnex::answered(shell.app, allow);
        EXPECT_EQ(shell.replies(), std::vector<bool>{allow});
        EXPECT_EQ(shell.main->destroys(), 0);
        EXPECT_FALSE(shell.quitting());
    }
}

TEST(terminate_hook, PageWithoutListenerAllowsTheQuitWhenTheScriptCompletes) {
    Shell shell;
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    shell.main->complete_next("true");
    EXPECT_EQ(shell.replies(), std::vector<bool>{true});
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(terminate_hook, AnsweredDuringTheRequestQuitsNow) {
    Shell shell;
    shell.main->refuse_scripts(true);  // the page cannot be reached
    EXPECT_EQ(shell.quit(), TerminateReply::Now);
    EXPECT_TRUE(shell.replies().empty());
    EXPECT_FALSE(shell.quitting());
}

TEST(terminate_hook, QuitWhileAWindowCloseIsPendingAsksThePageAgain) {
    Shell shell;
    varnex::request_close(shell.app);  // the close button
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    EXPECT_EQ(shell.main->scripts().size(), 2u);
    shell.main->complete_next("false");  // the window close's stale result
    shell.main->complete_next("false");
    varnex::answered(shell.app, true);
    EXPECT_EQ(shell.replies(), std::vector<bool>{true});
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(terminate_hook, SecondQuitIsCancelledAndTheFirstGetsTheEventualAnswer) {
    Shell shell;
    EXPECT_EQ(shell.quit(), TerminateReply::Later);
    EXPECT_EQ(shell.quit(), TerminateReply::Cancel);
    EXPECT_EQ(shell.main->scripts().size(), 2u);  // the page was asked again
    EXPECT_EQ(varnex::closing(shell.app)->serial, 2u);
    shell.main->complete_next("true");   // the first request's result: stale
    EXPECT_TRUE(shell.replies().empty());
    shell.main->complete_next("false");
    varnex::answered(shell.app, false);
    varnex::answered(shell.app, true);
    EXPECT_EQ(shell.replies(), std::vector<bool>{false});
    EXPECT_EQ(shell.main->destroys(), 0);
}

TEST(terminate_hook, ReplyGoesToTheBackend) {
    Shell shell;
    varnex::terminate::reply(shell.app, true);
    varnex::terminate::reply(shell.app, false);
    EXPECT_EQ(shell.replies(), (std::vector<bool>{true, false}));
}

// ---- the package test ----

TEST(terminate_package, ExtensionRule) {
    struct Case {
        const char* path;
        std::optional<std::string_view> extension;
    };
    const Case cases[] = {
        {"/Applications/Tool.app", "app"},
        {"Tool.app", "app"},
        {"/a/b/archive.tar.gz", "gz"},
        {"/a/.app", std::nullopt},       // a leading dot only: a hidden name
        {"/a/.hidden.app", "app"},
        {"/a/a..", ""},                  // a dot past the first character: empty extension
        {"/a/..", std::nullopt},
        {"/a/.", std::nullopt},
        {"..", std::nullopt},
        {"/a/plain", std::nullopt},
        {"/a.app/plain", std::nullopt},  // only the last component counts
        {"/a/Tool.app/", "app"},         // trailing separators are not components
        {"/a/Tool.app/.", "app"},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnex::terminate::extension(c.path), c.extension) << c.path;
        EXPECT_EQ(varnex::terminate::has_extension(c.path), c.extension.has_value()) << c.path;
    }
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnex-pkg-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(terminate_package, DirectoriesWithBundleExtensionsOnly) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (auto name : {"X.app", "Kit.framework", "Tool.APP", "Pane.prefPane", "Pane2.prefpane",
                      "Plain", "data.txt", ".app", "a..", "Setup.pkg"})
        std::filesystem::create_directory(dir / name);
    std::ofstream(dir / "File.app") << "not a folder";
    std::filesystem::create_directory_symlink(dir / "X.app", dir / "link-to-bundle.app");
    std::filesystem::create_directory_symlink(dir / "X.app", dir / "link-without-extension");
    std::string bad_utf8 = dir / "Bad\xff.app";
    std::filesystem::create_directory(bad_utf8);

    struct Case {
        std::string path;
        bool package;
    };
    const Case cases[] = {
        {dir / "X.app", true},
        {dir / "Kit.framework", true},
        {dir / "Setup.pkg", true},
        {dir / "Tool.APP", true},               // extensions match ignoring ASCII case
        {dir / "Pane.prefPane", true},
        {dir / "Pane2.prefpane", true},
        {dir / "X.app/", true},
        {dir / "link-to-bundle.app", true},     // symlinks are followed
        {dir / "link-without-extension", false},
        {dir / "File.app", false},              // a file, not a folder
        {dir / "Plain", false},
        {dir / "data.txt", false},
        {dir / ".app", false},
        {dir / "a..", false},
        {dir / "Missing.app", false},
        {bad_utf8, false},                      // exists, but the bytes are not UTF-8
        {std::string(dir / "X.app") + std::string("\0x", 2), false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(varnex::terminate::is_package(c.path), c.package) << c.path;
}

}  // namespace
