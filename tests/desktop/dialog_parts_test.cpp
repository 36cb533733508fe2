// The backend's file questions in real GTK widgets under the test display: the replace question
// without a nested loop, the turns one window's questions take, and the dialogs a quit dismisses.
// Answers are given as a person's clicks would give them (gtk_dialog_response), and every wait
// spins the default context until the event it needs.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/desktop/file_chooser.hpp"
#include "platform/linux/desktop/open_dialogs.hpp"
#include "platform/linux/desktop/question_turns.hpp"
#include "tests/desktop/spin_until.hpp"

namespace {

using namespace std::chrono_literals;
namespace backend = platform::linux_backend;

std::vector<GtkWidget*> dialogs_up() {
    std::vector<GtkWidget*> out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* item = tops; item; item = item->next)
        if (GTK_IS_DIALOG(item->data)) out.push_back(GTK_WIDGET(item->data));
    g_list_free(tops);
    return out;
}

GtkWidget* message_dialog_over(GtkWidget* parent) {
    for (GtkWidget* dialog : dialogs_up())
        if (GTK_IS_MESSAGE_DIALOG(dialog) &&
            gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(parent))
            return dialog;
    return nullptr;
}

class Dialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        char* made = g_dir_make_tmp("dialog-parts-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        folder_ = made;
        g_free(made);
    }
    void TearDown() override {
        for (GtkWidget* dialog : dialogs_up()) gtk_widget_destroy(dialog);
        std::filesystem::remove_all(folder_);
    }

    std::string file(const std::string& name, const std::string& text) {
        std::string path = (folder_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    // A save chooser in the folder, on screen, naming `name`; its outcome goes to `outcomes_`
    // (the chosen file, or "" for nothing).
    GtkWidget* save_chooser(const std::string& name) {
        GtkWidget* chooser = backend::new_file_chooser(nullptr, "Save Download",
                                                       GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder_.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
        backend::ask_file(chooser, [this](GtkFileChooser* accepted) {
            char* chosen = accepted ? gtk_file_chooser_get_filename(accepted) : nullptr;
            outcomes_.push_back(chosen ? chosen : "");
            g_free(chosen);
        });
        // Until its folder has loaded, the chooser drops an answer (no person is that quick).
        EXPECT_TRUE(spin_until([&] {
            char* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
            bool loaded = shown && folder_ == shown;
            g_free(shown);
            return gtk_widget_get_mapped(chooser) && loaded;
        }));
        return chooser;
    }

    std::filesystem::path folder_;
    std::vector<std::string> outcomes_;
};

// Saving over an existing file asks first, in a dialog of its own that answers later: the call
// that accepted the chooser returns at once (GTK's own question would run a nested loop here, and
// this test would hang until its watchdog).
TEST_F(Dialogs, ReplacingAFileIsAskedWithoutANestedLoop) {
    std::string existing = file("report.csv", "kept\n");
    GtkWidget* chooser = save_chooser("report.csv");
    g_object_ref(chooser);

    // A nested loop (GTK's own question) would be running when this fires, and would never
    // return to this test's loop: it closes that loop's dialog, so the test fails, not hangs.
    bool nested = false;
    guint guard = g_timeout_add(
        10000,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            for (GtkWidget* dialog : dialogs_up())
                if (GTK_IS_MESSAGE_DIALOG(dialog)) gtk_widget_destroy(dialog);
            return G_SOURCE_REMOVE;
        },
        &nested);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkWidget* question = nullptr;
    bool asked = spin_until(
        [&] { return nested || (question = message_dialog_over(chooser)) != nullptr; }, 20000ms);
    ASSERT_FALSE(nested) << "the replace question ran a nested loop";
    g_source_remove(guard);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(question)));
    EXPECT_TRUE(outcomes_.empty()) << "the file was chosen before the person said to replace it";

    // Cancel goes back to the chooser, which still waits for its answer.
    gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return message_dialog_over(chooser) == nullptr; }));
    EXPECT_TRUE(gtk_widget_get_visible(chooser));
    EXPECT_TRUE(outcomes_.empty());

    // Asked again, Replace chooses the file; the chooser goes.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return (question = message_dialog_over(chooser)) != nullptr; }));
    GtkWidget* replace = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), 1);
    ASSERT_NE(replace, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(replace)), "_Replace");
    gtk_button_clicked(GTK_BUTTON(replace));
    EXPECT_EQ(outcomes_, std::vector<std::string>{existing});
    EXPECT_TRUE(dialogs_up().empty());
    g_object_unref(chooser);
    std::ifstream kept(existing);
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "kept\n") << "the chooser wrote the file itself";
}

// A new name is chosen at once; cancelling, closing or destroying the chooser gives nothing,
// and every chooser reports exactly once.
TEST_F(Dialogs, EveryChooserReportsOnce) {
    struct Case {
        const char* what;
        std::function<void(GtkWidget*)> act;
        bool chosen;
    } cases[] = {
        {"saved under a new name",
         [](GtkWidget* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT); }, true},
        {"cancelled", [](GtkWidget* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL); },
         false},
        {"closed by the window manager",
         [](GtkWidget* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_DELETE_EVENT); },
         false},
        {"destroyed with its window", [](GtkWidget* c) { gtk_widget_destroy(c); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes_.clear();
        GtkWidget* chooser = save_chooser("new.csv");
        c.act(chooser);
        ASSERT_TRUE(spin_until([] { return dialogs_up().empty(); }));
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_EQ(outcomes_[0], c.chosen ? (folder_ / "new.csv").string() : "");
    }
}

// A quit dismisses every dialog at once, the replace question over a chooser included; the
// chooser reports a cancel, and a message dialog is marked so that it delivers no choice.
TEST_F(Dialogs, AQuitDismissesEveryDialog) {
    file("report.csv", "kept\n");
    GtkWidget* chooser = save_chooser("report.csv");
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return message_dialog_over(chooser) != nullptr; }));
    GtkWidget* alone = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_WARNING,
                                              GTK_BUTTONS_OK, "alone");
    g_object_ref(alone);
    gtk_widget_show(alone);
    ASSERT_EQ(dialogs_up().size(), 3u);

    backend::dismiss_open_dialogs();
    EXPECT_TRUE(dialogs_up().empty());
    EXPECT_EQ(outcomes_, std::vector<std::string>{""});
    EXPECT_TRUE(backend::dismissed_at_quit(alone));
    g_object_unref(alone);
}

// One window's questions, one at a time: the view's pages decide which still count.
class Turns : public Dialogs {
protected:
    void SetUp() override {
        Dialogs::SetUp();
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        backend::follow_pages(GTK_WINDOW(window_), view_);
    }
    void TearDown() override {
        if (window_) gtk_widget_destroy(window_);
        Dialogs::TearDown();
    }

    void new_page() { g_signal_emit_by_name(view_, "load-changed", WEBKIT_LOAD_COMMITTED); }
    void renderer_ends() {
        g_signal_emit_by_name(view_, "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
    }

    // Asks `subject`; what happens to it goes to the log: "asked X", "dropped X: why".
    void ask(const std::string& subject) {
        backend::Turn turn;
        turn.subject = subject;
        turn.ask = [this, subject](GtkWindow* window, std::function<void()> over) {
            EXPECT_EQ(window, GTK_WINDOW(window_));
            log_.push_back("asked " + subject);
            open_.push_back(std::move(over));
        };
        turn.drop = [this, subject](const char* why) {
            log_.push_back("dropped " + subject + ": " + why);
        };
        backend::take_turn(GTK_WINDOW(window_), std::move(turn));
    }
    // The question up now goes (answered or dismissed).
    void answer() {
        ASSERT_FALSE(open_.empty());
        auto over = open_.back();
        over();
        over();  // a second report of the same end changes nothing
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::function<void()>> open_;
};

TEST_F(Turns, OneQuestionAtATimeInTheOrderAsked) {
    new_page();
    for (const char* subject : {"a", "b", "c"}) ask(subject);
    EXPECT_EQ(log_, std::vector<std::string>{"asked a"});
    answer();
    EXPECT_EQ(log_, (std::vector<std::string>{"asked a", "asked b"}));
    answer();
    answer();  // the last: nothing more to ask
    EXPECT_EQ(log_, (std::vector<std::string>{"asked a", "asked b", "asked c"}));
    ask("d");  // with nothing up, asked at once
    EXPECT_EQ(log_.back(), "asked d");
}

TEST_F(Turns, WaitingQuestionsOfAGonePageOrWindowAreDropped) {
    new_page();
    ask("a");
    ask("b");
    new_page();  // the page navigated: "b" has nobody to answer, and goes at once
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "asked a", "dropped b: its page has gone before its turn came"}));
    ask("c");
    answer();
    EXPECT_EQ(log_.back(), "asked c");
    ask("d");
    log_.clear();
    gtk_widget_destroy(std::exchange(window_, nullptr));
    EXPECT_EQ(log_, std::vector<std::string>{"dropped d: its window has gone"});
}

// The page a renderer's end took away asked "a" (answered) and "b" (still up) and waited for
// "c". The page loaded in its place starts all three again by itself: "a" and "b" are not asked
// again, once; "c" was never put to the person, so it is. A page the person navigates to later
// asks afresh.
TEST_F(Turns, APageThatCameBackAfterItsRendererEndedDoesNotAskAgain) {
    new_page();
    ask("a");
    answer();
    ask("b");
    ask("c");
    renderer_ends();
    new_page();
    for (const char* subject : {"a", "b", "c"}) ask(subject);
    ask("a");  // asked a second time by the page that came back: asked
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "asked a", "asked b", "dropped c: its page has gone before its turn came",
                        "dropped a: the page asked for it again after its renderer ended",
                        "dropped b: the page asked for it again after its renderer ended"}));
    answer();  // "b", from before the end
    EXPECT_EQ(log_.back(), "asked c");
    answer();
    EXPECT_EQ(log_.back(), "asked a");
    answer();

    // A second end right after: what the first page asked still counts.
    renderer_ends();
    new_page();
    log_.clear();
    ask("b");
    EXPECT_EQ(log_, std::vector<std::string>{
                        "dropped b: the page asked for it again after its renderer ended"});
    new_page();  // navigated: every question is new again
    log_.clear();
    ask("b");
    EXPECT_EQ(log_, std::vector<std::string>{"asked b"});
}

}  // namespace
