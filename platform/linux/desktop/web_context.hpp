#pragma once
// The web context every view shares, set up as a desktop app's and not a browser's:
// - cookies are kept across runs: WebKit keeps localStorage and IndexedDB in its data folder by
//   itself, but cookies only in memory unless told where to store them, and a web app that keeps
//   its sign-in in a cookie would be signed out at every start;
// - text fields are spell-checked in the user's languages (from the locale), with suggestions in
//   the context menu.
//
// Main thread only; once, before the first web view, so the network process starts with the
// store.

namespace platform::linux_backend {

void set_up_web_context();

}  // namespace platform::linux_backend
