/*
 * Lines up a window's file questions and asks them in order, one at a time. take_turn queues a
 * question with the current page number, and next() asks the front one. The `over` callback handed
 * to that question frees the slot and calls next() again. Page loads and renderer ends raise the
 * page number and drop what older pages left waiting. All of this works on one Turns per window,
 * kept as object data and held through shared pointers so that it outlasts a handler still using
 * it.
 */
#include "platform/linux/desktop/question_turns.hpp"

#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "platform/common/guarded.hpp"

namespace platform::linux_backend {
namespace {

const char* const turns_key = "varnex-question-turns";

struct Waiting {
    unsigned page;  // the page that asked
    Turn turn;
};

struct Turns {
    GtkWindow* window = nullptr;
    bool window_gone = false;
    unsigned page = 0;       // counts the pages shown, and the renderer's ends that took one away
    bool restoring = false;  // a renderer ended: the next page is the one loaded in its place
    std::set<std::string> asked_on_page;     // subjects put to the person by the current page
    std::set<std::string> asked_before_end;  // ... by the pages renderers' ends took away
    bool asking = false;
    std::deque<Waiting> waiting;
};

void drop(Turn& turn, const char* why) {
    guarded("a dropped question's handler", [&] {
        if (turn.drop) turn.drop(why);
    });
}

// Each entry leaves the queue before its handlers run, since a handler may come back into
// take_turn or next(). If a question is over before its ask returns, the slot is free again and
// the loop simply goes on.
void next(const std::shared_ptr<Turns>& turns) {
    while (!turns->asking && !turns->waiting.empty()) {
        Waiting waiting = std::move(turns->waiting.front());
        turns->waiting.pop_front();
        if (turns->window_gone) {
            drop(waiting.turn, "its window has gone");
            continue;
        }
        if (waiting.page != turns->page) {
            drop(waiting.turn, "its page has gone before its turn came");
            continue;
        }
        // Recorded when asked, not when queued: a question dropped while waiting was never seen,
        // so it may be asked after a reload.
        if (!waiting.turn.subject.empty()) turns->asked_on_page.insert(waiting.turn.subject);
        turns->asking = true;
        // The flag is shared by all copies of `over`. Without it a second call would free the slot
        // while a later question is up.
        auto over_once = std::make_shared<bool>(false);
        // A weak pointer, so a dialog's late answer neither keeps the state alive nor touches it
        // after the window's data is freed.
        std::weak_ptr<Turns> weak = turns;
        auto over = [weak, over_once] {
            if (std::exchange(*over_once, true)) return;
            auto turns = weak.lock();
            if (!turns) return;
            turns->asking = false;
            next(turns);
        };
        guarded(
            "a question's handler", [&] { waiting.turn.ask(turns->window, over); },
            [&] { over(); });
    }
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto turns = *static_cast<std::shared_ptr<Turns>*>(data);
    turns->window_gone = true;
    // Emptied after window_gone is set, so a question added by a drop handler is refused at once
    // and not left in the queue.
    std::deque<Waiting> left = std::exchange(turns->waiting, {});
    for (auto& waiting : left) drop(waiting.turn, "its window has gone");
}

std::shared_ptr<Turns> turns_of(GtkWindow* window) {
    if (auto* held =
            static_cast<std::shared_ptr<Turns>*>(g_object_get_data(G_OBJECT(window), turns_key)))
        return *held;
    auto* held = new std::shared_ptr<Turns>(std::make_shared<Turns>());
    (*held)->window = window;
    g_object_set_data_full(G_OBJECT(window), turns_key, held, [](gpointer data) {
        delete static_cast<std::shared_ptr<Turns>*>(data);
    });
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), held);
    return *held;
}

// Right away, not at their turn: a waiting download holds its connection, which the page that
// follows may need.
void drop_gone(const std::shared_ptr<Turns>& turns) {
    std::deque<Waiting> kept, gone;
    for (auto& waiting : turns->waiting)
        (waiting.page == turns->page ? kept : gone).push_back(std::move(waiting));
    // The queue is whole again before any drop handler runs and possibly adds to it.
    turns->waiting = std::move(kept);
    for (auto& waiting : gone) drop(waiting.turn, "its page has gone before its turn came");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto turns = turns_of(GTK_WINDOW(data));
    ++turns->page;
    // The first load after a renderer's end keeps the earlier subjects, and the next one clears
    // them. If page 4 asked about A and its renderer ends, the count goes to 5 and the reload
    // makes it 6, where A is still remembered. Navigating on to 7 forgets it.
    if (!std::exchange(turns->restoring, false)) turns->asked_before_end.clear();
    turns->asked_on_page.clear();
    drop_gone(turns);
}

void on_renderer_end(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto turns = turns_of(GTK_WINDOW(data));
    ++turns->page;
    turns->restoring = true;
    // Merging keeps subjects from several ends in a row.
    turns->asked_before_end.merge(turns->asked_on_page);
    turns->asked_on_page.clear();
    drop_gone(turns);
}

}  // namespace

void follow_pages(GtkWindow* window, WebKitWebView* view) {
    turns_of(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_renderer_end), window);
}

void take_turn(GtkWindow* window, Turn turn) {
    auto turns = turns_of(window);
    if (turns->window_gone) {
        drop(turn, "its window has gone");
        return;
    }
    // erase both tests and uses up the entry, so only the first repeat is dropped: a further
    // request for the same subject on this page is asked.
    if (!turn.subject.empty() && turns->asked_before_end.erase(turn.subject)) {
        // Counted as asked here too: a second end of the renderer must not bring it back.
        turns->asked_on_page.insert(turn.subject);
        drop(turn, "the page asked for it again after its renderer ended");
        return;
    }
    turns->waiting.push_back({turns->page, std::move(turn)});
    next(turns);
}

}  // namespace platform::linux_backend
