#pragma once
// One file question at a time per window. A page can start downloads or file dialogs far faster
// than a person answers them (a hundred iframes, each with a download); each question waits for
// its turn without a dialog, and is asked once the one before it has gone. A waiting question
// whose page goes (the page navigated, or its renderer ended) is dropped unasked, and so is every
// waiting question when its window goes. The question on screen stays until it is answered.
//
// A renderer that ends takes its page away, and the page loaded again in its place (by the
// renderer's recovery) may start, by itself, the same downloads again. The person asked for each
// once: a question the ended page had asked, asked again by the page that came back, is dropped.
//
// Main thread only. The turns are object data on the window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform::linux_backend {

struct Turn {
    // What the question is about, as the page asked it again after a renderer's end would name
    // it (a download's address); empty for questions that are never repeated on their own.
    std::string subject;
    // Shows the question over `window`; calls `over` once when it has gone (answered or not).
    std::function<void(GtkWindow* window, std::function<void()> over)> ask;
    // The question is not asked; `why` completes "dropped: ...".
    std::function<void(const char* why)> drop;
};

// Counts the pages `view` shows in `window`, so a turn knows whether its page is still there.
void follow_pages(GtkWindow* window, WebKitWebView* view);

// Asks now when no question of `window` is up, else when the questions before it have gone.
void take_turn(GtkWindow* window, Turn turn);

}  // namespace platform::linux_backend
