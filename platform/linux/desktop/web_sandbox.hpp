#pragma once
// The web process runs in WebKit's sandbox (bubblewrap, with xdg-dbus-proxy for its bus): a
// fault in the web engine then reaches nothing of the user's files. Every run has it; nothing of
// the home folder is added to it (WebKit binds only what the web process needs, and the page's
// web data lives with the network process).
//
// WebKit cannot be trusted to say when the sandbox fails: where bubblewrap cannot make its
// namespaces (no user namespaces, a container that forbids them), it either ends the whole
// program from the web process's launcher, or, in a container it recognises, turns the sandbox
// off with one line on standard error and runs the page unconfined. So the shell asks first,
// with the same trial run of bubblewrap, and refuses to start rather than run web content
// without it. The trial starts early and is waited for just before the first web process, so
// it runs beside the toolkit's own start.
//
// Main thread only.

#include <sys/types.h>

#include "platform/result.hpp"

namespace platform::linux_backend {

class SandboxTrial {
public:
    // Starts the trial run; nothing blocks.
    SandboxTrial();
    // Reaps a trial that nobody waited for.
    ~SandboxTrial();
    SandboxTrial(const SandboxTrial&) = delete;
    SandboxTrial& operator=(const SandboxTrial&) = delete;

    // Waits for the trial; on success turns the sandbox on for every web process to come. Must
    // run before the first web view starts its processes. Once only.
    Status confine_web_processes();

private:
    Status finish();

    pid_t pid_ = -1;
    int errors_ = -1;  // the trial's standard error
    Status started_;
};

}  // namespace platform::linux_backend
