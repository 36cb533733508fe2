#pragma once
// What the page keeps between runs. WebKit keeps localStorage and IndexedDB in its data folder
// by itself, but cookies only in memory unless told where to store them: a web app that keeps
// its sign-in in a cookie would be signed out at every start.
//
// Main thread only; before the first web view, so the network process starts with the store.

namespace platform::linux_backend {

// Keeps the default web context's cookies in an SQLite file in WebKit's data folder for the
// program (beside its localStorage and IndexedDB, so they share one lifetime and one owner).
void keep_cookies_across_runs();

}  // namespace platform::linux_backend
