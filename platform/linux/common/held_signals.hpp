#pragma once
// The quit signals (SIGTERM, SIGHUP, SIGINT) are held back on the main thread from the early hook
// until the backend watches them (quit_signals.hpp). The engine already runs then: a quit that
// arrives while the toolkit loads waits, and is handled as a quit once the loop runs, instead of
// ending the shell by the default action and leaving the engine unstopped.
//
// Held by blocking them with the thread's signal mask, which threads and children made meanwhile
// would inherit: nothing but the engine (which gets an empty mask) is started while they are held.

#include <pthread.h>

#include <csignal>

namespace platform::linux_backend {

inline constexpr int quit_signal_numbers[] = {SIGTERM, SIGHUP, SIGINT};

inline void set_quit_signals_held(bool held) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : quit_signal_numbers) sigaddset(&set, signal);
    pthread_sigmask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace platform::linux_backend
