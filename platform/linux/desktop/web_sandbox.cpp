#include "platform/linux/desktop/web_sandbox.hpp"

#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform::linux_backend {
namespace {

// The programs WebKit's sandbox runs, at the paths it was built with.
constexpr const char* bubblewrap = "/usr/bin/bwrap";
constexpr const char* dbus_proxy = "/usr/bin/xdg-dbus-proxy";

// What bubblewrap said, on one line.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

}  // namespace

SandboxTrial::SandboxTrial() {
    if (::access(bubblewrap, X_OK) != 0 || ::access(dbus_proxy, X_OK) != 0) {
        started_ = fail(std::string("the web content sandbox needs ") + bubblewrap + " and " +
                        dbus_proxy + " (the packages bubblewrap and xdg-dbus-proxy)");
        return;
    }
    // WebKit's own trial: new namespaces of every kind around a program that does nothing.
    const char* argv[] = {bubblewrap, "--ro-bind",     "/",    "/",    "--proc", "/proc", "--dev",
                          "/dev",     "--unshare-all", "true", nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                        G_SPAWN_CHILD_INHERITS_STDIN),
            nullptr, nullptr, &pid, nullptr, nullptr, &errors_, &error)) {
        started_ = fail(std::string("the web content sandbox could not be tried: ") +
                        (error ? error->message : "no reason given"));
        if (error) g_error_free(error);
        return;
    }
    pid_ = pid;
}

SandboxTrial::~SandboxTrial() { (void)finish(); }

Status SandboxTrial::finish() {
    if (pid_ < 0) return started_;
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(errors_, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (said.size() < 2000) said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(errors_);
    errors_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        said = one_line(std::move(said));
        started_ = fail("the web content sandbox cannot work here (bubblewrap: " +
                        (said.empty() ? std::string("it failed") : said) +
                        "); web content is never shown without it");
    }
    return started_;
}

Status SandboxTrial::confine_web_processes() {
    if (auto tried = finish(); !tried) return tried;
    WebKitWebContext* context = webkit_web_context_get_default();
    // Only before the first web process: WebKit aborts the program if it is changed later.
    if (webkit_web_context_get_sandbox_enabled(context)) return {};
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // WebKit lets in the compositor's socket only by its name in XDG_RUNTIME_DIR; a
    // WAYLAND_DISPLAY that is a full path (as valid) would leave the web process without its
    // display, so that socket, and nothing beside it, is let in where it is.
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if (wayland && g_path_is_absolute(wayland) && g_file_test(wayland, G_FILE_TEST_EXISTS))
        webkit_web_context_add_path_to_sandbox(context, wayland, FALSE);
    return {};
}

}  // namespace platform::linux_backend
